// The spy socket: where reelgate-spy attaches to watch the node's console and
// type on its local keyboard. One more screen the console is drawn on and
// one more keyboard, for any number of spies (up to MAX_SPIES at once).
//
// Nothing here blocks: a spy that stops reading misses frames and gets the
// whole screen once it reads again; a spy that floods is read a little at a
// time and its bytes are only ever keys.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/keys.h"
#include "host/poll.h"
#include "host/screen_render.h"

namespace host {

class SpyServer {
 public:
  static constexpr int MAX_SPIES = 8;
  static constexpr const char* DEFAULT_PATH = "reelgate.spy";

  enum class Start {
    off,        // REELGATE_SPY=none
    listening,  // the socket is there, mode 0600
    in_use,     // a running door holds it: no spy for this one
    failed,     // anything else (a path that is no socket, no room, ...)
  };
  // REELGATE_SPY: empty for the default, "none", or a path. The door owns
  // the path by a lock on PATH.lock, held until the end and taken before
  // the socket is made, so of two doors given one path exactly one listens.
  // A socket left by a door that is gone is replaced.
  Start start(std::string_view setting);
  const std::string& path() const { return path_; }
  const std::string& problem() const { return problem_; }  // why in_use or failed
  bool listening() const { return listen_fd_ >= 0; }
  int spies() const { return int(clients_.size()); }

  // Adds what the idle wait watches: the socket, every spy's keys, and a
  // spy with a frame half sent, for room to send the rest.
  void watched(std::vector<Waited>& out) const;

  // Lets spies in, sends what is pending and reads keys; never blocks.
  void service(uint64_t now_ms, std::vector<Key>& keys);
  // The console as it is now; sent to every spy that lacks it.
  void show(const ScreenState& screen, unsigned bells);
  bool key_sequence_pending() const;
  uint64_t key_deadline() const;

  // The door ends: every spy is told the exit code and the report, and the
  // socket is removed.
  void finish(int exit_code, std::string_view report);
  // Async-signal-safe: removes the socket after a crash.
  static void emergency_remove();

  SpyServer();
  ~SpyServer();
  SpyServer(const SpyServer&) = delete;
  SpyServer& operator=(const SpyServer&) = delete;

 private:
  struct Client;
  Start take_lock();
  Start make_socket(int fd);
  void release_lock();
  void accept_spies();
  void send_pending(Client& c);
  void drop(std::size_t index);
  void close_all();

  int listen_fd_ = -1;
  std::string path_, absolute_;
  std::string problem_;
  uint64_t dev_ = 0, ino_ = 0;  // the socket file this door made
  int lock_fd_ = -1;            // PATH.lock, locked while this door owns the path
  std::string lock_absolute_;
  std::string frame_;           // the last screen message built
  std::string shown_;           // its screen part without the bells, to see changes
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace host
