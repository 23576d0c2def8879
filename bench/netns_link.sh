# Sourced by the bench scripts: two network namespaces joined by a veth pair, each end up
# with multicast on and a route for the multicast groups, so discovery runs between them
# and nowhere else. Addresses must come from the benchmarking range (198.18.0.0/15).
#   link_namespaces NS_A IF_A ADDR_A NS_B IF_B ADDR_B     (addresses as a.b.c.d/len)
#   link_pair PREFIX NET   two fresh namespaces, nsA and nsB, joined by ifA/ifB with
#                          addresses NET.1/24 and NET.2/24, both deleted when the script exits
#   loopback_namespace NS ADDR   one namespace whose loopback carries the multicast, for an
#                                application and its peers side by side
link_namespaces() {
  local nsA=$1 ifA=$2 addrA=$3 nsB=$4 ifB=$5 addrB=$6
  ip netns add "$nsA"; ip netns add "$nsB"
  ip link add "$ifA" type veth peer name "$ifB"
  ip link set "$ifA" netns "$nsA"; ip link set "$ifB" netns "$nsB"
  ip -n "$nsA" addr add "$addrA" dev "$ifA"; ip -n "$nsB" addr add "$addrB" dev "$ifB"
  local side ns if
  for side in "$nsA:$ifA" "$nsB:$ifB"; do
    ns="${side%%:*}"; if="${side##*:}"
    ip -n "$ns" link set "$if" up multicast on
    ip -n "$ns" link set lo up
    ip -n "$ns" route add 224.0.0.0/4 dev "$if"
  done
}

loopback_namespace() {
  ip netns add "$1"
  ip -n "$1" link set lo up multicast on
  ip -n "$1" addr add "$2" dev lo
  ip -n "$1" route add 224.0.0.0/4 dev lo
}

link_pair() {
  local tag="$1$$"
  nsA="${tag}a"; nsB="${tag}b"; ifA="${1}v$$a"; ifB="${1}v$$b"
  trap 'ip netns del "$nsA" 2>/dev/null || true; ip netns del "$nsB" 2>/dev/null || true' EXIT
  link_namespaces "$nsA" "$ifA" "$2.1/24" "$nsB" "$ifB" "$2.2/24"
}
