# Reads an .xls workbook with xlrd, as a spreadsheet program other than ours would, and
# prints what the tests compare: the file's BIFF version, the number of sheets, whether
# every cell is text (or blank) with the number format "@", and the cells of one sheet.
# Usage: read_xls.py FILE SHEET   (SHEET counts from 1)
# Output: "biff=80 sheets=N allText=1 allTextFormat=1", then one line a row, each cell as the
# hexadecimal bytes of its UTF-8 text ("-" for an empty one), separated by spaces.
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
all_text = True
all_text_format = True
for sheet in book.sheets():
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            cell = sheet.cell(r, c)
            if cell.ctype not in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_BLANK):
                all_text = False
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            if fmt != "@":
                all_text_format = False
print("biff=%d sheets=%d allText=%d allTextFormat=%d"
      % (book.biff_version, book.nsheets, all_text, all_text_format))
sheet = book.sheet_by_index(int(sys.argv[2]) - 1)
for r in range(sheet.nrows):
    print(" ".join(sheet.cell_value(r, c).encode("utf-8").hex() or "-" for c in range(sheet.row_len(r))))
