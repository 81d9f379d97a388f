#pragma once

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

// Debian's RabbitMQ with its MQTT plug-in as a cluster of nodes on this
// machine: each on loopback ports of its own (AMQP, distribution, MQTT), with
// its own database and logs in a temporary directory, one Erlang cookie and a
// port mapper (epmd) of the cluster's own; all stopped when it goes. A free
// port may be taken by another test before a node binds it: a cluster that
// does not come up is stopped and started again on other ports, three times
// at most.
class RabbitCluster {
 public:
  explicit RabbitCluster(std::size_t nodes);
  ~RabbitCluster();
  RabbitCluster(const RabbitCluster&) = delete;
  RabbitCluster& operator=(const RabbitCluster&) = delete;

  // False when a node did not start or join in time; the log says why.
  bool Up() const { return up_; }
  int MqttPort(std::size_t node) const { return nodes_[node].mqtt_port; }
  std::string Url(std::size_t node) const;
  void Stop(std::size_t node);

 private:
  struct Node {
    std::string name;  // name@localhost
    std::string base;  // its directory: configuration, database, logs
    int amqp_port;
    int dist_port;
    int mqtt_port;
    std::unique_ptr<ChildProcess> server;
  };

  // Starts the nodes on fresh ports in a directory of the attempt's and
  // joins them to the first; empty when they are up, else why not.
  std::string Start(std::size_t nodes, int attempt);
  // Stops every node and the port mapper.
  void StopAll();
  std::vector<std::string> Environment(const Node& node) const;
  // Empty when rabbitmqctl did it, else what it said.
  std::string Control(const Node& node, const std::vector<std::string>& args);

  TempDir dir_;
  int epmd_port_ = 0;
  int cli_port_ = 0;
  std::vector<Node> nodes_;
  bool up_ = false;
};
