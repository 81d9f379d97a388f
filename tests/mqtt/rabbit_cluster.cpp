/*
 * Runs several RabbitMQ servers as child processes and joins them into one cluster for a test. The
 * constructor makes up to three attempts, each starting all nodes on newly chosen ports, waiting
 * for them and then joining the others to the first through rabbitmqctl. Servers and rabbitmqctl
 * get the same environment, which is how they find the same cookie and port mapper. The helpers
 * return an empty string for success and the reason otherwise, and the reasons are collected for
 * the test's log.
 */
#include "rabbit_cluster.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fstream>

#include "test_broker.h"

namespace {

constexpr const char* kBin = "/usr/lib/rabbitmq/bin/";
constexpr auto kStartLimit = std::chrono::seconds(90);

// Calls WaitForListener() until it succeeds or the limit has passed. The clock is read only
// between calls, so the last call may end after the limit; a steady clock keeps changes of the
// system time out of it.
bool ListensWithin(int port, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (WaitForListener(port)) {
      return true;
    }
  }
  return false;
}

}  // namespace

RabbitCluster::RabbitCluster(std::size_t nodes) {
  std::ofstream(dir_.File(".erlang.cookie")) << "igntc-test-cluster";
  // Erlang refuses a cookie file that others can read. The file lies in the directory every node
  // gets as HOME, so all share the cookie, and it has to be there before the first node starts.
  chmod(dir_.File(".erlang.cookie").c_str(), 0400);
  std::string failures;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const std::string why = Start(nodes, attempt);
    if (why.empty()) {
      up_ = true;
      return;
    }
    failures += "attempt " + std::to_string(attempt) + ": " + why + "\n";
    // Must run before the next attempt: Start() picks another mapper port and clears the nodes,
    // after which the old mapper could no longer be addressed.
    StopAll();
  }
  // Marks the test as failed without ending it, so a test has to ask Up() before it uses a node.
  ADD_FAILURE() << "the cluster did not come up; see " << dir_.path() << "\n" << failures;
}

std::string RabbitCluster::Start(std::size_t nodes, int attempt) {
  epmd_port_ = FreePort();
  cli_port_ = FreePort();
  const std::string root = dir_.File("attempt" + std::to_string(attempt));
  mkdir(root.c_str(), 0700);
  nodes_.clear();
  // All nodes are launched before any is waited for, so they boot side by side.
  for (std::size_t i = 0; i < nodes; ++i) {
    const std::string short_name = "node" + std::to_string(i + 1);
    Node node{short_name + "@localhost",
              root + "/" + short_name,
              FreePort(),
              FreePort(),
              FreePort(),
              nullptr};
    mkdir(node.base.c_str(), 0700);
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // server starts.
    std::ofstream(node.base + "/rabbitmq.conf")
        << "listeners.tcp.1 = 127.0.0.1:" << node.amqp_port << "\n"
        << "mqtt.listeners.tcp.1 = 127.0.0.1:" << node.mqtt_port << "\n"
        << "mqtt.allow_anonymous = true\n"
        << "loopback_users = none\n";
    std::vector<std::string> command = Environment(node);
    command.push_back(std::string(kBin) + "rabbitmq-server");
    node.server = std::make_unique<ChildProcess>(command);
    nodes_.push_back(std::move(node));
  }
  // A listener on the MQTT port may be another test's: the node says it is up.
  for (const Node& node : nodes_) {
    if (!ListensWithin(node.mqtt_port, kStartLimit)) {
      return node.name + " did not start";
    }
    if (std::string said = Control(node, {"await_startup"}); !said.empty()) {
      return node.name + " did not start: " + said;
    }
  }
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    // A node can join only while its application is stopped, so the order of these steps matters.
    // The first node is never stopped and is the one the others join.
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"stop_app"}, {"join_cluster", nodes_[0].name}, {"start_app"}}) {
      if (std::string said = Control(nodes_[i], step); !said.empty()) {
        return nodes_[i].name + " did not join " + nodes_[0].name + ": " + said;
      }
    }
    // Stopping the application closed the node's MQTT listener, so the earlier wait no longer
    // counts.
    if (!ListensWithin(nodes_[i].mqtt_port, kStartLimit)) {
      return nodes_[i].name + " did not listen again after joining";
    }
  }
  return {};
}

void RabbitCluster::StopAll() {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    Stop(i);
  }
  // The port mapper outlives the nodes it served.
  RunToEnd({"env", "ERL_EPMD_PORT=" + std::to_string(epmd_port_), "epmd", "-kill"},
           std::chrono::seconds(10));
}

RabbitCluster::~RabbitCluster() { StopAll(); }

std::string RabbitCluster::Url(std::size_t node) const {
  return "mqtt://127.0.0.1:" + std::to_string(nodes_[node].mqtt_port);
}

void RabbitCluster::Stop(std::size_t node) {
  Node& stopped = nodes_[node];
  // A test may have stopped this node already; StopAll() then passes over it. The entry stays in
  // nodes_, so the indices of the other nodes do not shift.
  if (stopped.server) {
    stopped.server->Finish(SIGTERM, std::chrono::seconds(30));
    stopped.server.reset();
  }
}

std::vector<std::string> RabbitCluster::Environment(const Node& node) const {
  // The list begins with "env", so a caller only appends the program and its arguments to have it
  // run with these variables.
  return {"env",
          "HOME=" + dir_.path(),
          "ERL_EPMD_PORT=" + std::to_string(epmd_port_),
          "ERL_EPMD_ADDRESS=127.0.0.1",
          "RABBITMQ_NODENAME=" + node.name,
          "RABBITMQ_NODE_IP_ADDRESS=127.0.0.1",
          "RABBITMQ_NODE_PORT=" + std::to_string(node.amqp_port),
          "RABBITMQ_DIST_PORT=" + std::to_string(node.dist_port),
          "RABBITMQ_CTL_DIST_PORT_MIN=" + std::to_string(cli_port_),
          "RABBITMQ_CTL_DIST_PORT_MAX=" + std::to_string(cli_port_),
          "RABBITMQ_SERVER_ADDITIONAL_ERL_ARGS=-kernel inet_dist_use_interface {127,0,0,1}",
          "RABBITMQ_CONFIG_FILE=" + node.base + "/rabbitmq.conf",
          "RABBITMQ_MNESIA_BASE=" + node.base + "/mnesia",
          "RABBITMQ_LOG_BASE=" + node.base + "/log",
          "RABBITMQ_PID_FILE=" + node.base + "/pid",
          "RABBITMQ_PLUGINS_EXPAND_DIR=" + node.base + "/plugins",
          "RABBITMQ_ENABLED_PLUGINS_FILE=" + dir_.File("enabled_plugins"),
          "RABBITMQ_ENABLED_PLUGINS=rabbitmq_mqtt"};
}

std::string RabbitCluster::Control(const Node& node, const std::vector<std::string>& args) {
  std::vector<std::string> command = Environment(node);
  command.insert(command.end(), {std::string(kBin) + "rabbitmqctl", "-n", node.name});
  command.insert(command.end(), args.begin(), args.end());
  const RunResult result = RunToEnd(command, std::chrono::seconds(60));
  if (WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) {
    return {};
  }
  // The step's name comes first, so the result is not empty even if the command printed nothing,
  // and a failure cannot be taken for success. The caller must pass at least one argument.
  return args[0] + ": " + (result.err.empty() ? result.out : result.err);
}
