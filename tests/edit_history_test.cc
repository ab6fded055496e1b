// The converters' undo and redo: back to the opened state, a change after
// an undo drops what was undone, and the oldest changes go past the limit.
#include "job/edit_history.h"

#include <gtest/gtest.h>

namespace emblemix {
namespace {

TEST(EditHistory, StepsBackToTheOpenedStateAndForwardAgain) {
  EditHistory<int> history(0);
  EXPECT_FALSE(history.CanUndo());
  for (int state = 1; state <= 3; ++state) history.Push(state);
  EXPECT_EQ(history.Undo(), 2);
  EXPECT_EQ(history.Undo(), 1);
  EXPECT_EQ(history.Undo(), 0);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_EQ(history.Redo(), 1);
  history.Push(7);  // what was undone after 1 is gone
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(history.Undo(), 1);
  EXPECT_EQ(history.Redo(), 7);
}

TEST(EditHistory, KeepsTheLatestChangesUpToItsLimit) {
  EditHistory<int> history(0, 50);
  for (int state = 1; state <= 60; ++state) history.Push(state);
  int undone = 0;
  while (history.CanUndo()) {
    history.Undo();
    ++undone;
  }
  EXPECT_EQ(undone, 50);
  EXPECT_EQ(history.Current(), 10);
  history.Reset(99);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(history.Current(), 99);
}

}  // namespace
}  // namespace emblemix
