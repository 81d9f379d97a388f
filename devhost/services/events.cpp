#include "events.h"

namespace services {

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kTimeout:
      return "timeout";
    case ErrorKind::kCrc:
      return "crc";
    case ErrorKind::kException:
      return "exception";
    case ErrorKind::kFrame:
      return "frame";
    case ErrorKind::kPort:
      return "port";
    case ErrorKind::kPlugin:
      break;
  }
  return "plugin";
}

}  // namespace services
