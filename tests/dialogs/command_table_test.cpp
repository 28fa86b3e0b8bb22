// Command table: clicks by id, notifications by id and code, messages by number, and what it leaves
// to the window.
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

// A control's other notifications (a list's typed text) go to their own entry by id and code; one
// without entry goes to the WM_COMMAND message entry, never to the id's click.
TEST(CommandTable, RoutesNotificationsByIdAndCode) {
  CommandTable table;
  std::vector<std::string> calls;
  table.OnClick(1011, [&] { calls.push_back("click"); });
  table.OnNotification(1011, CbnEditChange, [&] { calls.push_back("typed 1011"); });

  EXPECT_TRUE(table.Dispatch(WmCommand, CommandParam(1011, CbnEditChange), 0));
  EXPECT_FALSE(table.Dispatch(WmCommand, CommandParam(1015, CbnEditChange), 0));
  EXPECT_FALSE(table.Dispatch(WmCommand, CommandParam(1011, 1), 0));
  table.OnMessage(WmCommand, [&](WParam w, LParam) { calls.push_back("command " + std::to_string(w >> 16)); });
  EXPECT_TRUE(table.Dispatch(WmCommand, CommandParam(1011, 1), 0));
  EXPECT_TRUE(table.Dispatch(WmCommand, CommandParam(1011), 0));

  EXPECT_EQ(calls, (std::vector<std::string>{"typed 1011", "command 1", "click"}));
}
