// The undo and redo of an interactive converter, the same in the dialog and
// the page: the states a user has made, from the opened one on. Push adds
// the state a change made (dropping any states undone before it); Undo and
// Redo step back and forth. At most `limit` changes are kept: the oldest
// state goes first once more are made.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>

namespace emblemix {

inline constexpr std::size_t kEditHistoryLimit = 500;

template <typename State>
class EditHistory {
 public:
  explicit EditHistory(State opened, std::size_t limit = kEditHistoryLimit) : limit_(limit) {
    states_.push_back(std::move(opened));
  }

  // Starts again from `opened` (a new picture opened or pasted).
  void Reset(State opened) {
    states_.clear();
    states_.push_back(std::move(opened));
    at_ = 0;
  }

  void Push(State state) {
    states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(at_) + 1, states_.end());
    states_.push_back(std::move(state));
    if (states_.size() > limit_ + 1) states_.pop_front();
    at_ = states_.size() - 1;
  }

  bool CanUndo() const { return at_ > 0; }
  bool CanRedo() const { return at_ + 1 < states_.size(); }

  // The state stepped to. REQUIRES: CanUndo() / CanRedo().
  const State& Undo() { return states_[--at_]; }
  const State& Redo() { return states_[++at_]; }

  const State& Current() const { return states_[at_]; }

 private:
  std::deque<State> states_;
  std::size_t at_ = 0;
  std::size_t limit_;
};

}  // namespace emblemix
