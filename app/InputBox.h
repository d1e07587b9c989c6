#pragma once
// The input boxes of the coordinate pages. A text of many lines (a column pasted from a
// spreadsheet, an imported file) is laid out into a document off the GUI thread and then shown
// whole in place of the box's text, so the window never stands still for it.

#include <QPlainTextEdit>

#include <memory>
#include <thread>

class QTextDocument;

namespace tessary::app {

class InputBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit InputBox(QWidget* parent = nullptr);
  ~InputBox() override;  // waits for a paste still being laid out

  // A paste of more lines than this is laid out off the GUI thread.
  static constexpr int kLinesLaidOutHere = 2000;

  // `text` laid out as a document in `font`, on any thread, then handed to `target`'s thread.
  static std::unique_ptr<QTextDocument> layOut(const QString& text, const QFont& font, QThread* target);
  // Shows a document from layOut() in place of the box's text (GUI thread).
  void showDocument(std::unique_ptr<QTextDocument> document);
  // True while a paste is being laid out; the box takes no typing meanwhile.
  bool layingOut() const { return layingOut_; }

 protected:
  void insertFromMimeData(const QMimeData* source) override;

 private:
  std::thread worker_;
  bool layingOut_ = false;
};

}  // namespace tessary::app
