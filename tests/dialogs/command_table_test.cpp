// Command table: clicks by id, messages by number, and what it leaves to the window.
#include "dialogs/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dialogs;

TEST(CommandTable, RoutesClicksByIdAndMessagesByNumber) {
  CommandTable table;
  std::vector<std::string> calls;
  table.OnClick(1075, [&] { calls.push_back("read"); });
  table.OnClick(1075, [&] { calls.push_back("read again"); });  // replaces the first entry
  table.OnMessage(WmDeviceChange, [&](WParam w, LParam l) { calls.push_back("device " + std::to_string(w + l)); });

  EXPECT_TRUE(table.Dispatch(WmCommand, CommandParam(1075), 0));
  EXPECT_TRUE(table.Dispatch(WmDeviceChange, 7, 1));
  // Not a click: another notification code of the same id; an id or message without entry.
  EXPECT_FALSE(table.Dispatch(WmCommand, CommandParam(1075, 1), 0));
  EXPECT_FALSE(table.Dispatch(WmCommand, CommandParam(1076), 0));
  EXPECT_FALSE(table.Dispatch(WmSysCommand, ScClose, 0));

  EXPECT_EQ(calls, (std::vector<std::string>{"read again", "device 8"}));
}

}  // namespace
