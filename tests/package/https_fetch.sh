# Sourced: https_devices CA ERR_FILE COMMAND... starts COMMAND (devhost with
# --http 0 and a certificate that CA vouches for) in the background,
# waits up to 20 s for the address it prints on standard error (ERR_FILE),
# fetches /api/devices over HTTPS trusting CA, stops it and prints the answer.
# Fails when no HTTPS address was printed.
https_devices() {
  local ca=$1 err=$2
  shift 2
  "$@" 2> "$err" &
  local host=$! url=
  for _ in $(seq 100); do
    url=$(sed -n 's#^devhost: status page at \(https://[^ ]*\)$#\1#p' "$err")
    [ -n "$url" ] || ! kill -0 $host 2> /dev/null || { sleep 0.2; continue; }
    break
  done
  local answer
  answer=$(curl -sS --max-time 10 --cacert "$ca" "${url}api/devices" 2>&1) || true
  kill $host 2> /dev/null || true
  wait $host || true
  [ -n "$url" ] || { echo "no HTTPS address: $(cat "$err")"; return 1; }
  echo "$answer"
}

# A self-signed certificate for 127.0.0.1 and its key: DIR/cert.pem, DIR/key.pem.
https_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1/key.pem" -out "$1/cert.pem" \
    -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2> /dev/null
}
