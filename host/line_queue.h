// A bounded first-in first-out byte queue: the buffers a byte line keeps
// between the host and the emulated serial devices.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace host {

class LineQueue {
 public:
  explicit LineQueue(std::size_t capacity) : data_(capacity) {}

  std::size_t size() const { return count_; }
  std::size_t capacity() const { return data_.size(); }
  std::size_t room() const { return data_.size() - count_; }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == data_.size(); }
  void clear() { head_ = count_ = 0; }

  // Appends what fits; returns how many bytes were taken.
  std::size_t push(const uint8_t* bytes, std::size_t n) {
    if (n == 1 && !full()) {  // a byte at a time is how the serial devices write
      data_[wrapped(head_ + count_)] = *bytes;
      ++count_;
      return 1;
    }
    n = std::min(n, room());
    std::size_t done = 0;
    while (done < n) {
      std::size_t tail = wrapped(head_ + count_);
      std::size_t chunk = std::min(n - done, data_.size() - tail);
      std::memcpy(&data_[tail], bytes + done, chunk);
      count_ += chunk;
      done += chunk;
    }
    return n;
  }

  // Removes up to n bytes from the front into `into`.
  std::size_t pop(uint8_t* into, std::size_t n) {
    n = std::min(n, count_);
    std::size_t done = 0;
    while (done < n) {
      std::size_t chunk = std::min(n - done, data_.size() - head_);
      std::memcpy(into + done, &data_[head_], chunk);
      drop(chunk);
      done += chunk;
    }
    return n;
  }

  int front() const { return count_ ? data_[head_] : -1; }

  // The longest run of queued bytes that lies in one piece, for write().
  std::pair<const uint8_t*, std::size_t> front_run() const {
    return {data_.data() + head_, std::min(count_, data_.size() - head_)};
  }
  // The longest free run at the back, for read() straight into the queue.
  std::pair<uint8_t*, std::size_t> back_run() {
    if (full()) return {nullptr, 0};
    if (empty()) {
      head_ = 0;
      return {data_.data(), data_.size()};
    }
    std::size_t tail = wrapped(head_ + count_);
    std::size_t end = tail > head_ ? data_.size() : head_;
    return {data_.data() + tail, end - tail};
  }
  void commit_back(std::size_t n) { count_ += n; }

  void drop(std::size_t n) {
    n = std::min(n, count_);
    if (!n) return;
    head_ = wrapped(head_ + n);
    count_ -= n;
    if (!count_) head_ = 0;
  }

 private:
  // An index past the end comes round to the front; it is never more than
  // one length past (no division on a path every byte takes).
  std::size_t wrapped(std::size_t index) const { return index >= data_.size() ? index - data_.size() : index; }

  std::vector<uint8_t> data_;
  std::size_t head_ = 0, count_ = 0;
};

}  // namespace host
