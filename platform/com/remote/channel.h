// One end of the private channel to a peer process: framed messages over a
// socket pair, with a deadline on every wait, so that a peer that dies or
// stops answering makes the call fail instead of hanging the caller.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "platform/com/types.h"

namespace velcom::remote {

class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel();

  // RPC_E_DISCONNECTED when the peer is gone.
  HRESULT Send(const std::string& message);
  // Waits at most `timeout` for one whole message: RPC_E_TIMEOUT when it does
  // not come, RPC_E_DISCONNECTED when the peer closed its end or sent a
  // malformed frame, RPC_E_CALL_CANCELED when the wait hook asked to stop.
  HRESULT Receive(std::string* message, std::chrono::milliseconds timeout);
  void Close();
  bool open() const { return fd_ >= 0; }

 private:
  int fd_;
};

// How long a caller waits for a local server to answer a call:
// $VELCOM_CALL_TIMEOUT seconds (fractions allowed), 600 by default. A server's
// start is given at least 30 seconds.
std::chrono::milliseconds CallTimeout();

// Called about ten times a second while a caller waits for a server; returning
// true cancels the call (the host uses it for Ctrl-C).
using WaitHook = bool (*)();
void SetWaitHook(WaitHook hook);

}  // namespace velcom::remote
