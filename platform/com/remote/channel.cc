/*
 * Sends and receives messages over a socket as a four-byte length followed by that many bytes.
 * Receive builds a frame piece by piece, sleeping in poll for at most 100 ms at a time so that the
 * process-wide wait hook can cancel it. A frame abandoned halfway is not resumed, so after a
 * failure the owner has to close the channel.
 */
#include "platform/com/remote/channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/com/hresult.h"
#include "platform/com/remote/wire.h"

namespace velcom::remote {
namespace {

std::atomic<WaitHook> wait_hook{nullptr};
constexpr std::chrono::milliseconds kHookInterval{100};

}  // namespace

Channel::~Channel() { Close(); }

void Channel::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

HRESULT Channel::Send(const std::string& message) {
  if (fd_ < 0) return RPC_E_DISCONNECTED;
  const std::uint32_t length = static_cast<std::uint32_t>(message.size());
  // The length goes out in the machine's own byte order, which suits two processes on one host.
  std::string frame(reinterpret_cast<const char*>(&length), sizeof length);
  frame += message;
  std::size_t done = 0;
  while (done < frame.size()) {
    // MSG_NOSIGNAL: a dead peer must not kill the caller with SIGPIPE.
    const ssize_t n = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return RPC_E_DISCONNECTED;
    done += static_cast<std::size_t>(n);
  }
  return S_OK;
}

HRESULT Channel::Receive(std::string* message, std::chrono::milliseconds timeout) {
  if (fd_ < 0) return RPC_E_DISCONNECTED;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  std::string buffer;
  std::size_t wanted = sizeof(std::uint32_t);
  bool have_length = false;
  while (buffer.size() < wanted) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return RPC_E_TIMEOUT;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, kHookInterval).count()));
    if (ready < 0 && errno != EINTR) return RPC_E_DISCONNECTED;
    if (WaitHook hook = wait_hook.load(); hook != nullptr && hook()) return RPC_E_CALL_CANCELED;
    if (ready <= 0) continue;
    char chunk[65536];
    // Reading no further than the current frame leaves the bytes of a following message in the
    // socket for the next Receive.
    const std::size_t room = std::min(sizeof chunk, wanted - buffer.size());
    const ssize_t n = ::recv(fd_, chunk, room, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return RPC_E_DISCONNECTED;
    buffer.append(chunk, static_cast<std::size_t>(n));
    if (!have_length && buffer.size() == sizeof(std::uint32_t)) {
      std::uint32_t length;
      std::memcpy(&length, buffer.data(), sizeof length);
      if (length > kMaxMessage) return RPC_E_DISCONNECTED;
      have_length = true;
      // For a 10-byte message wanted grows from 4 to 14; for an empty one it stays at 4 and the
      // loop ends.
      wanted += length;
    }
  }
  *message = buffer.substr(sizeof(std::uint32_t));
  return S_OK;
}

std::chrono::milliseconds CallTimeout() {
  if (const char* text = std::getenv("VELCOM_CALL_TIMEOUT"); text && *text) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // The whole text must be a number: "1.5" gives 1500 ms, while "10s" stops at the s and falls
    // back to the default.
    if (end != text && *end == '\0' && seconds > 0 && seconds < 1e7)
      return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  }
  return std::chrono::seconds(600);
}

void SetWaitHook(WaitHook hook) { wait_hook.store(hook); }

}  // namespace velcom::remote
