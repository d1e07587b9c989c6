#pragma once
// Copying from a result list the way spreadsheets paste it: Ctrl+C and "复制" copy the
// selected rows in the list's order, "复制全部" the column titles and every row; cells
// separated by tabs, rows by line feeds, a cell holding a tab, a line break or a quote put in
// quotes.

class QTableView;

namespace tessary::app {

class ResultModel;

// Gives the list its Ctrl+C and its context menu.
void addCopyActions(QTableView* view, ResultModel* model);

}  // namespace tessary::app
