/*
 * Both constructors hand an open output to the queued writer, labelled for its messages, for
 * example "event output log.txt".
 */
#include "output_file.h"

namespace services {
namespace {

constexpr char kWhat[] = "event output";

}  // namespace

OutputFile::OutputFile(const std::string& path)
    : writer_(serial::OpenOutput(path, true, kWhat), kWhat + (" " + path)) {}

OutputFile::OutputFile(int fd, const std::string& name)
    : writer_(serial::FileDescriptor(fd), kWhat + (" " + name)) {}

}  // namespace services
