// The Browse buttons' rows.
#include "flash_tool/handlers/browse_rows.h"

#include "flash_tool/isp_control_ids.h"

// Ties each Browse button to the edit it fills and a shared filter list, and finds a row by
// scanning the table for the button's id.
const std::vector<BrowseFilter> HexFilters = {{"*.HEX", "*.HEX"}, {"ALL", "*"}};
const std::vector<BrowseFilter> PrnFilters = {{"*.PRN", "*.PRN"}, {"ALL", "*"}};

const std::vector<BrowseRow>& BrowseRows() {
  using namespace IspControlId;
  // Built on the first call and kept from then on, so the row pointers FindBrowseRow returns stay
  // valid.
  static const std::vector<BrowseRow> rows = {
      {FirmwareBrowse, Firmware, &HexFilters}, {FontsBrowse, Fonts, &HexFilters}, {HeadersBrowse, Headers, &HexFilters},
      {Logo1Browse, Logo1, &PrnFilters},       {Logo2Browse, Logo2, &PrnFilters}, {Logo3Browse, Logo3, &PrnFilters},
  };
  return rows;
}

const BrowseRow* FindBrowseRow(int button) {
  for (const BrowseRow& row : BrowseRows()) {
    if (row.button == button) return &row;
  }
  return nullptr;
}
