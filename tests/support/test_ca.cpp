/*
 * Makes a set of keys and certificates by running one chain of openssl commands in the object's
 * own directory.
 */
#include "test_ca.h"

#include <cstdlib>
#include <stdexcept>

// server_name lands in a single-quoted printf format, so it must contain no quote, percent sign or
// backslash.
TestCa::TestCa(const std::string& server_name) {
  // The server's key is readable by all: a broker started as root reads it
  // as a user of its own.
  const std::string command =
      "(cd " + dir_.path() +
      " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2"
      " -subj /CN=test-ca"
      " && openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem"
      " -days 2 -subj /CN=other-ca"
      " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr"
      " -subj /CN=test-server && chmod 644 server.key"
      " && printf 'subjectAltName=" +
      server_name +
      "\\n' > san.ext"
      " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
      " -out server.pem -days 2 -extfile san.ext"
      " && openssl pkey -in server.key -out encrypted.key -aes256 -passout pass:test"
      " && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out other.key"
      ") >/dev/null 2>&1";
  // The && chain stops at the first failing step and passes its status on. When this throws, dir_
  // is already built, so its destructor removes whatever files were made.
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("openssl could not make the test CA in " + dir_.path());
  }
}
