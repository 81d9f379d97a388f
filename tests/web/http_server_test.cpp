/*
 * Runs a real server on loopback and checks what a client sees on the wire: routes, headers,
 * refusals, logins, event streams, thread limits and TLS. The fixture's Start folds a fixed set of
 * events into a status model, publishes the resulting snapshot and only then starts the server, so
 * the first request already has data. Most tests go through Get or Exchange, while those about
 * slow or streaming clients drive a raw socket. Each test has to call Start itself, because some
 * need their own options first. The tests at the end work without the fixture, since there the
 * server must fail to start.
 */
#include "web/http_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "http_client.h"
#include "services/json_lines_sink.h"
#include "temp_dir.h"
#include "test_ca.h"
#include "web/status_model.h"
#include "web/tls_files.h"
#include "web_profile.h"

namespace {

using std::chrono::seconds;

unsigned PortOf(const web::HttpServer& server) {
  const std::string& url = server.Url();
  return static_cast<unsigned>(std::stoul(url.substr(url.rfind(':') + 1)));
}

// A server on a free loopback port over a snapshot of one current device.
class HttpServerTest : public ::testing::Test {
 protected:
  // Address and port are overwritten whatever the caller passes; the other options, such as
  // password and certificate, are kept.
  void Start(web::HttpOptions options = {}) {
    options.address = "127.0.0.1";
    // Port 0 lets the system choose a free port, so tests can run side by side; the chosen one is
    // read back from the URL below.
    options.port = 0;
    profile::DeviceProfile profile = WebProfile();
    // The model and the profile it points to live only as long as this call. The server works from
    // the published snapshot.
    web::StatusModel model([&profile](unsigned) { return &profile; }, "1.2.3", 0);
    services::StateEvent current;
    current.device = 1;
    current.state = services::State::kCurrent;
    model.Fold(current);
    // The round's figures come back in the tests: 1500 as RPM, raw 275 as 27.5 volts.
    for (const services::Event& event :
         WebRound(1, 1, services::WallClock::now(), 1500.0F, 7, 275, 9)) {
      model.Fold(event);
    }
    board_.Publish(model.Make());
    server_ = std::make_unique<web::HttpServer>(options, board_, feed_);
    port_ = PortOf(*server_);
  }

  // The board and the feed are declared before the server that is given them, so they are
  // destroyed after it.
  web::SnapshotBoard board_;
  web::EventFeed feed_;
  std::unique_ptr<web::HttpServer> server_;
  unsigned port_ = 0;
};

TEST_F(HttpServerTest, EachRouteHasItsTypeAndEveryAnswerTheSecurityHeaders) {
  Start();
  struct Case {
    const char* path;
    int status;
    const char* type;
    const char* holds;
  };
  // Device 2 is a well-formed number without a device, hence its own message. "1x" and
  // 99999999999, which is more than 32 bits hold, do not count as device numbers and get the
  // general "not found".
  for (const Case& c : std::initializer_list<Case>{
           {"/", 200, "text/html; charset=utf-8", "<!DOCTYPE html>"},
           {"/api/devices", 200, "application/json", R"("devices":[{"device":1,)"},
           {"/api/devices/1", 200, "application/json", R"("battery":{"field":"battery_voltage")"},
           {"/api/trend", 200, "application/json", R"("series":{"RPM":[1500.0])"},
           {"/metrics", 200, "text/plain; version=0.0.4; charset=utf-8",
            "gen_battery_voltage_volts{device=\"1\",name=\"device 1\"} 27.5\n"},
           {"/api/devices/2", 404, "text/plain; charset=utf-8", "no such device"},
           {"/api/devices/1x", 404, "text/plain; charset=utf-8", "not found"},
           {"/api/devices/99999999999", 404, "text/plain; charset=utf-8", "not found"}}) {
    const HttpAnswer answer = Get(port_, c.path);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.Header("Content-Type"), c.type) << c.path;
    EXPECT_NE(answer.body.find(c.holds), std::string::npos) << c.path << ": " << answer.body;
    // These headers are checked for the 404 answers as well as for the pages that exist.
    EXPECT_EQ(answer.Header("X-Content-Type-Options"), "nosniff") << c.path;
    EXPECT_EQ(answer.Header("X-Frame-Options"), "DENY") << c.path;
    EXPECT_NE(answer.Header("Content-Security-Policy").find("frame-ancestors 'none'"),
              std::string::npos)
        << c.path;
    EXPECT_EQ(answer.Header("Cache-Control"), "no-store") << c.path;
  }
}

TEST_F(HttpServerTest, ThePagesScriptRunsOnlyByTheNonceOfItsOwnAnswer) {
  Start();
  const HttpAnswer first = Get(port_, "/");
  const HttpAnswer second = Get(port_, "/");
  const std::string policy = first.Header("Content-Security-Policy");
  const std::size_t at = policy.find("script-src 'nonce-");
  ASSERT_NE(at, std::string::npos) << policy;
  // The searched text is 18 characters long, so the nonce starts at that offset and runs to the
  // next single quote.
  const std::string nonce = policy.substr(at + 18, policy.find('\'', at + 18) - at - 18);
  EXPECT_EQ(nonce.size(), 32U);
  EXPECT_NE(first.body.find("<script nonce=\"" + nonce + "\">"), std::string::npos);
  EXPECT_NE(first.body.find("<style nonce=\"" + nonce + "\">"), std::string::npos);
  // The page's placeholder must be replaced everywhere; one left over would be an element the
  // policy does not let run.
  EXPECT_EQ(first.body.find("@NONCE@"), std::string::npos);
  // A nonce shared by two answers would show up here, as the second body would contain the first
  // one's.
  EXPECT_EQ(second.body.find(nonce), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
}

TEST_F(HttpServerTest, NoPathOutsideItsOwnAndOnlyGetAndHead) {
  Start();
  // The client sends these paths exactly as written, without resolving the dots first, so it is
  // the server that has to deal with them.
  for (const char* path :
       {"/../../../../etc/passwd", "/%2e%2e/%2e%2e/%2e%2e/etc/passwd", "/api/../../etc/passwd",
        "//etc/passwd", "/index.html", "/api/devices/../../../etc/passwd",
        "/metrics/../../etc/hosts", "/api"}) {
    const HttpAnswer answer = Get(port_, path);
    // Either code will do, since a path may be refused as malformed or simply not be found.
    EXPECT_TRUE(answer.status == 404 || answer.status == 400) << path << " " << answer.status;
    EXPECT_EQ(answer.body.find("root:"), std::string::npos) << path;
  }
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE"}) {
    const HttpAnswer answer =
        Exchange(port_, std::string(method) +
                            " /api/devices HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n"
                            "Connection: close\r\n\r\n");
    // civetweb itself refuses TRACE; the others reach the server's own refusal.
    EXPECT_EQ(answer.status, std::string(method) == "TRACE" ? 400 : 405) << method;
    EXPECT_EQ(answer.body.find("\"devices\""), std::string::npos) << method;
    if (answer.status == 405) {
      EXPECT_EQ(answer.Header("Allow"), "GET, HEAD") << method;
    }
  }
  const HttpAnswer head =
      Exchange(port_, "HEAD /api/devices HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  // HEAD gives the headers without the body, so an empty body must not turn into a stated length
  // of 0.
  EXPECT_NE(head.Header("Content-Length"), "0");
}

TEST_F(HttpServerTest, AnOversizedRequestIsRefusedAndTheServerGoesOn) {
  Start();
  // Twice the limit in a single header puts the request over it whatever the other lines add.
  const std::string huge(web::HttpServer::kMaxRequestBytes * 2, 'a');
  const HttpAnswer answer = Get(port_, "/api/devices", "X-Filler: " + huge + "\r\n");
  // No fixed code is asked for: a connection closed without an answer gives status 0 and passes
  // too.
  EXPECT_NE(answer.status, 200);
  EXPECT_EQ(answer.body.find("\"devices\""), std::string::npos);
  // A second request on a new connection shows that the refusal did not take the server down.
  EXPECT_EQ(Get(port_, "/api/devices").status, 200);
}

TEST_F(HttpServerTest, ASlowClientIsCutOffAfterTheRequestTimeout) {
  Start();
  const int fd = Connect(port_);
  ASSERT_GE(fd, 0);
  const auto start = std::chrono::steady_clock::now();
  // The text lacks the closing blank line, and the loop starts it over when it is used up, so the
  // request never becomes complete.
  const std::string request = "GET /api/devices HTTP/1.1\r\nHost: x\r\n";
  bool closed = false;
  // A byte every 200 ms would keep the request open for minutes.
  for (int i = 0; i < 150 && !closed; ++i) {
    const char byte = request[static_cast<std::size_t>(i) % request.size()];
    closed = send(fd, &byte, 1, MSG_NOSIGNAL) < 0;
    char buffer[256];
    const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // An answer counts as the end just as a close does. With MSG_DONTWAIT a negative result mostly
    // means that nothing has arrived yet, so the loop goes on.
    closed = closed || got == 0 || (got > 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const auto took = std::chrono::steady_clock::now() - start;
  close(fd);
  EXPECT_TRUE(closed);
  // The 5 s on top leave room for the sleep between bytes and for a busy machine.
  EXPECT_LT(took, std::chrono::milliseconds(web::HttpServer::kRequestTimeoutMs) + seconds(5));
  EXPECT_EQ(Get(port_, "/api/devices").status, 200);
}

TEST_F(HttpServerTest, ALoginIsNeededWhenAPasswordIsSet) {
  web::HttpOptions options;
  options.password = "s3cret";
  Start(options);
  struct Case {
    const char* header;
    int status;
  };
  // "u:s3cret", "u:s3cre", "u:s3cret!" in base64.
  for (const Case& c : std::initializer_list<Case>{{"", 401},
                                                   {"Authorization: Basic dTpzM2NyZXQ=\r\n", 200},
                                                   {"Authorization: Basic dTpzM2NyZQ==\r\n", 401},
                                                   {"Authorization: Basic dTpzM2NyZXQh\r\n", 401},
                                                   {"Authorization: Bearer s3cret\r\n", 401}}) {
    for (const char* path : {"/", "/metrics", "/api/events", "/nothing"}) {
      const HttpAnswer answer = Get(port_, path, c.header);
      // The login is checked before the path: without it an unknown path gives 401 like any other,
      // and only with it does the 404 appear.
      const int expected = c.status == 200 && std::string(path) == "/nothing" ? 404 : c.status;
      if (expected == 200 && std::string(path) == "/api/events") {
        continue;  // a stream: its answer does not end
      }
      EXPECT_EQ(answer.status, expected) << path << " " << c.header;
      if (expected == 401) {
        // Browsers ask for a login only when a 401 carries this challenge.
        EXPECT_EQ(answer.Header("WWW-Authenticate"), "Basic realm=\"devhost\", charset=\"UTF-8\"");
        EXPECT_EQ(answer.body.find("s3cret"), std::string::npos);
      }
    }
  }
}

TEST_F(HttpServerTest, EventsStreamInTheOrderPutWithTheirJsonLines) {
  Start();
  const int fd = Connect(port_);
  ASSERT_GE(fd, 0);
  const std::string request = "GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // The stream listens once its headers are out.
  std::string text;
  char buffer[65536];
  // Headers and the first stream line may arrive in separate pieces, so reading goes on until the
  // retry line is there. Events put earlier than that might find no listener.
  for (int i = 0; i < 50 && text.find("retry: 2000") == std::string::npos; ++i) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(got, 0);
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ASSERT_TRUE(feed_.Listened());
  EXPECT_NE(text.find("Content-Type: text/event-stream"), std::string::npos);
  std::string expected;
  for (std::uint64_t round = 1; round <= 300; ++round) {
    const services::Event event = services::HistoryEvent{1, round, static_cast<std::int64_t>(round),
                                                         static_cast<std::int64_t>(round)};
    feed_.Put(event);
    // The stream's ids are expected to count from 1 in the order of Put, which is why the round
    // number serves as the id here.
    expected += "id: " + std::to_string(round) + "\ndata: " + services::EventJson(event) + "\n\n";
  }
  // Only the headers and the retry line were read so far, so clearing the text loses no event.
  text.clear();
  // The limit holds for each recv, so a missing event ends in a failed comparison and not in a
  // test that hangs.
  timeval wait{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  // A stream has no end to wait for, so the expected length decides when to stop reading.
  while (text.size() < expected.size()) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  EXPECT_EQ(text, expected);
}

TEST_F(HttpServerTest, NoMoreThanItsShareOfThreadsGoesToStreams) {
  Start();
  std::vector<int> streams;
  for (int i = 0; i < web::HttpServer::kStreams; ++i) {
    streams.push_back(Connect(port_));
    const std::string request = "GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n";
    send(streams.back(), request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[1024];
    // Waiting for the first bytes makes sure that each stream is being served before the next is
    // opened, so the limit is really reached.
    ASSERT_GT(recv(streams.back(), buffer, sizeof buffer, 0), 0);
  }
  // With all stream places taken a further stream is turned away, while an ordinary request still
  // finds a thread. The sockets must stay open until both are checked.
  EXPECT_EQ(Get(port_, "/api/events").status, 503);
  EXPECT_EQ(Get(port_, "/metrics").status, 200);
  for (const int fd : streams) {
    close(fd);
  }
}

// A test CA signs the server's certificate: a client that trusts the CA gets
// the page and the API over TLS 1.2 or later with the login, and nothing
// without it; one that does not trust the CA, plain HTTP on the TLS port and
// TLS 1.1 get no answer at all.
TEST_F(HttpServerTest, HttpsWithACertificateOfATestCaAndALogin) {
  const TestCa ca;
  web::HttpOptions options;
  options.cert_file = ca.ServerCert();
  options.key_file = ca.ServerKey();
  options.password = "tls secret";
  Start(options);
  // rfind with position 0 tests for a prefix.
  ASSERT_EQ(server_->Url().rfind("https://127.0.0.1:", 0), 0U) << server_->Url();
  // The login goes in curl's config file, not its command line.
  WriteBytes(ca.File("login.curl"), "user = \"any:tls secret\"\n");
  // -sS hides the progress meter but keeps error messages, which the 2>&1 further down brings into
  // the failure text.
  const std::string curl = "curl -sS --max-time 10 --cacert " + ca.Ca() + " ";
  const std::string login = "-K " + ca.File("login.curl") + " ";
  // The URL already ends in a slash, so the paths have none in front. In the last row curl sends
  // no login and prints only the status code; without -f it exits with 0 on a 401 too.
  const struct {
    std::string flags;
    std::string path;
    const char* holds;
  } served[] = {
      {login, "", "<!DOCTYPE html>"},
      {login, "api/devices", R"("devices":[{"device":1,)"},
      {login + "--tlsv1.2 --tls-max 1.2 ", "metrics", "devhost_build_info{"},
      {"-o /dev/null -w '%{http_code}' ", "api/devices", "401"},
  };
  for (const auto& c : served) {
    int status = -1;
    const std::string body = Shell(curl + c.flags + server_->Url() + c.path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << c.flags << c.path << ": " << body;
    EXPECT_NE(body.find(c.holds), std::string::npos) << c.flags << c.path << ": " << body;
  }
  int status = -1;
  // Without --cacert curl checks against the system's authorities, so the handshake has to fail
  // even though the login is right.
  Shell("curl -sS --max-time 10 " + login + server_->Url() + " >/dev/null 2>&1", &status);
  EXPECT_NE(status, 0) << "the test CA is not the system's";
  // Status 0 means that nothing like an HTTP answer came back.
  EXPECT_EQ(Get(port_, "/api/devices").status, 0) << "plain HTTP on the TLS port";
  // Empty input makes s_client quit after the handshake, so its exit status tells whether one was
  // made.
  const std::string client = "openssl s_client -connect 127.0.0.1:" + std::to_string(port_) +
                             " -CAfile " + ca.Ca() + " </dev/null >/dev/null 2>&1";
  Shell(client + " -tls1_2", &status);
  EXPECT_EQ(status, 0) << "TLS 1.2";
  // Security level 0 lets the client offer TLS 1.1 at all.
  Shell(client + " -tls1_1 -cipher DEFAULT@SECLEVEL=0", &status);
  EXPECT_NE(status, 0) << "TLS 1.1";
}

// The files checked as devhost checks them at start, and a server given a
// key of another certificate refuses to start rather than listen.
TEST(TlsFiles, EachProblemInOnePhrase) {
  const TestCa ca;
  WriteBytes(ca.File("notes.txt"), "no PEM here\n");
  // The last row offers a key file as the certificate: valid PEM is not enough, it must hold the
  // right kind of block.
  const struct {
    std::string cert;
    std::string key;
    const char* problem;  // empty: none
  } cases[] = {
      {ca.ServerCert(), ca.ServerKey(), ""},
      {ca.ServerCert(), ca.OtherKey(), "is not the key of certificate"},
      {ca.ServerCert(), ca.EncryptedKey(), "holds no unencrypted PEM private key"},
      {ca.ServerCert(), ca.File("notes.txt"), "holds no unencrypted PEM private key"},
      {ca.File("notes.txt"), ca.ServerKey(), "holds no PEM certificate"},
      {ca.ServerKey(), ca.ServerKey(), "holds no PEM certificate"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> problem = web::TlsFilesProblem(c.cert, c.key);
    if (*c.problem == '\0') {
      // The streamed text is evaluated only on failure, so the empty optional is not dereferenced
      // when the check passes.
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem) << c.cert << " " << c.key;
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
      // The problem has to fit on one line of output.
      EXPECT_EQ(problem->find('\n'), std::string::npos) << *problem;
    }
  }
  web::SnapshotBoard board;
  web::EventFeed feed;
  web::HttpOptions options;
  options.address = "127.0.0.1";
  options.cert_file = ca.ServerCert();
  options.key_file = ca.OtherKey();
  // The certificate and the key are each readable here, and only the pair is wrong.
  EXPECT_THROW(web::HttpServer(options, board, feed), std::runtime_error);
}

TEST(HttpServer, APortTakenIsAnErrorAtStart) {
  web::SnapshotBoard board;
  web::EventFeed feed;
  web::HttpOptions options;
  options.address = "127.0.0.1";
  web::HttpServer first(options, board, feed);
  // The first server stays alive to the end of the test, so its port is still taken when the
  // second one asks for it.
  options.port = PortOf(first);
  EXPECT_THROW(web::HttpServer(options, board, feed), std::runtime_error);
}

}  // namespace
