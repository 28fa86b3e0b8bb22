// The Browse buttons' rows.
#include "flash_tool/handlers/browse_rows.h"

#include "flash_tool/isp_control_ids.h"

const std::vector<BrowseFilter> HexFilters = {{"*.HEX", "*.[hH][eE][xX]"}, {"ALL", "*"}};
const std::vector<BrowseFilter> PrnFilters = {{"*.PRN", "*.[pP][rR][nN]"}, {"ALL", "*"}};

const std::vector<BrowseRow>& BrowseRows() {
  using namespace IspControlId;
  static const std::vector<BrowseRow> rows = {
      {FirmwareBrowse, Firmware, &HexFilters, false}, {FontsBrowse, Fonts, &HexFilters, false},
      {HeadersBrowse, Headers, &HexFilters, false},   {Logo1Browse, Logo1, &PrnFilters, true},
      {Logo2Browse, Logo2, &PrnFilters, true},        {Logo3Browse, Logo3, &PrnFilters, true},
  };
  return rows;
}

const BrowseRow* FindBrowseRow(int button) {
  for (const BrowseRow& row : BrowseRows()) {
    if (row.button == button) return &row;
  }
  return nullptr;
}
