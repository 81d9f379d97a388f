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

RabbitCluster::RabbitCluster(std::size_t nodes) : epmd_port_(FreePort()), cli_port_(FreePort()) {
  std::ofstream(dir_.File(".erlang.cookie")) << "igntc-test-cluster";
  chmod(dir_.File(".erlang.cookie").c_str(), 0400);
  for (std::size_t i = 0; i < nodes; ++i) {
    Node node{"node" + std::to_string(i + 1) + "@localhost", FreePort(), FreePort(), FreePort(),
              nullptr};
    const std::string base = dir_.File("node" + std::to_string(i + 1));
    mkdir(base.c_str(), 0700);
    std::ofstream(base + "/rabbitmq.conf")
        << "listeners.tcp.1 = 127.0.0.1:" << node.amqp_port << "\n"
        << "mqtt.listeners.tcp.1 = 127.0.0.1:" << node.mqtt_port << "\n"
        << "mqtt.allow_anonymous = true\n"
        << "loopback_users = none\n";
    std::vector<std::string> command = Environment(node);
    command.push_back(std::string(kBin) + "rabbitmq-server");
    node.server = std::make_unique<ChildProcess>(command);
    nodes_.push_back(std::move(node));
  }
  for (const Node& node : nodes_) {
    if (!ListensWithin(node.mqtt_port, kStartLimit)) {
      ADD_FAILURE() << node.name << " did not start; see " << dir_.path();
      return;
    }
  }
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    if (!Control(nodes_[i], {"stop_app"}) ||
        !Control(nodes_[i], {"join_cluster", nodes_[0].name}) ||
        !Control(nodes_[i], {"start_app"}) || !ListensWithin(nodes_[i].mqtt_port, kStartLimit)) {
      ADD_FAILURE() << nodes_[i].name << " did not join " << nodes_[0].name;
      return;
    }
  }
  up_ = true;
}

RabbitCluster::~RabbitCluster() {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    Stop(i);
  }
  // The port mapper outlives the nodes it served.
  RunToEnd({"env", "ERL_EPMD_PORT=" + std::to_string(epmd_port_), "epmd", "-kill"},
           std::chrono::seconds(10));
}

std::string RabbitCluster::Url(std::size_t node) const {
  return "mqtt://127.0.0.1:" + std::to_string(nodes_[node].mqtt_port);
}

void RabbitCluster::Stop(std::size_t node) {
  Node& stopped = nodes_[node];
  if (stopped.server) {
    stopped.server->Finish(SIGTERM, std::chrono::seconds(30));
    stopped.server.reset();
  }
}

std::vector<std::string> RabbitCluster::Environment(const Node& node) const {
  const std::string base = dir_.File(node.name.substr(0, node.name.find('@')));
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
          "RABBITMQ_CONFIG_FILE=" + base + "/rabbitmq.conf",
          "RABBITMQ_MNESIA_BASE=" + base + "/mnesia",
          "RABBITMQ_LOG_BASE=" + base + "/log",
          "RABBITMQ_PID_FILE=" + base + "/pid",
          "RABBITMQ_PLUGINS_EXPAND_DIR=" + base + "/plugins",
          "RABBITMQ_ENABLED_PLUGINS_FILE=" + dir_.File("enabled_plugins"),
          "RABBITMQ_ENABLED_PLUGINS=rabbitmq_mqtt"};
}

bool RabbitCluster::Control(const Node& node, const std::vector<std::string>& args) {
  std::vector<std::string> command = Environment(node);
  command.insert(command.end(), {std::string(kBin) + "rabbitmqctl", "-n", node.name});
  command.insert(command.end(), args.begin(), args.end());
  const RunResult result = RunToEnd(command, std::chrono::seconds(60));
  EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)
      << node.name << " " << args[0] << ": " << result.err;
  return WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
}
