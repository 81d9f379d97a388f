# Sourced by the scripts that publish to MQTT.
# start_local_broker DIR: starts Debian's mosquitto on a free loopback port,
# with its configuration and log in DIR, and returns once it takes
# connections; sets broker_port and broker_pid.
start_local_broker() {
  local dir=$1
  broker_port=$(python3 -c \
    'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$broker_port" > "$dir/mosquitto.conf"
  mosquitto -c "$dir/mosquitto.conf" > "$dir/broker.log" 2>&1 &
  broker_pid=$!
  until mosquitto_pub -h 127.0.0.1 -p "$broker_port" -t local-broker/ready -n 2> /dev/null; do
    if ! kill -0 "$broker_pid" 2> /dev/null; then
      cat "$dir/broker.log" >&2
      return 1
    fi
    sleep 0.1
  done
}
