#pragma once

#include <string>

#include "temp_dir.h"

// A certificate authority of a test's own, made with the openssl program in a
// fresh directory, and what it signed: a server certificate for server_name
// (a subjectAltName: "IP:127.0.0.1", "DNS:localhost") with its key, that key
// encrypted; besides, a key of no certificate and another CA that signed
// nothing. Throws std::runtime_error when openssl fails.
class TestCa {
 public:
  explicit TestCa(const std::string& server_name = "IP:127.0.0.1");

  std::string Ca() const { return dir_.File("ca.pem"); }
  std::string OtherCa() const { return dir_.File("other-ca.pem"); }
  std::string ServerCert() const { return dir_.File("server.pem"); }
  std::string ServerKey() const { return dir_.File("server.key"); }
  std::string EncryptedKey() const { return dir_.File("encrypted.key"); }
  std::string OtherKey() const { return dir_.File("other.key"); }
  // A file in the same directory.
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
};
