#pragma once
// The input boxes of the coordinate pages. A text of many lines (a column pasted from a
// spreadsheet, an imported file) is laid out into a document off the GUI thread and then shown
// whole in place of the box's text, so the window never stands still for it. A text of very many
// lines (a big imported file, a restored run) is not laid out at all: a document costs several
// hundred bytes a line and lays out every line again whenever the box's width changes, so the box
// keeps such a text once, as it was read, and draws only the lines in sight.

#include <QPlainTextEdit>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class QTextDocument;

namespace tessary::app {

class LargeTextView;

// A text kept as UTF-8 with its line ends made "\n", and where each line starts.
struct LargeText {
  std::string utf8;
  std::vector<std::size_t> lineStarts;
  std::size_t widestLine = 0;  // in bytes

  // Takes `text` ("\r\n", "\r" or "\n" ending its lines) without copying it.
  static LargeText index(std::string text);
  int lineCount() const { return static_cast<int>(lineStarts.size()); }
  std::string_view line(int i) const;
};

class InputBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit InputBox(QWidget* parent = nullptr);
  ~InputBox() override;  // waits for a paste still being laid out

  // A paste of more lines than this is laid out off the GUI thread.
  static constexpr int kLinesLaidOutHere = 2000;
  // A text of more lines than this is shown as a LargeText, not laid out.
  static constexpr int kLinesLaidOutAtMost = 100000;

  // What a text becomes in the box: a laid-out document or, past kLinesLaidOutAtMost lines, the
  // text itself. Made on any thread, shown with showContent() on the GUI thread.
  struct Content {
    std::unique_ptr<QTextDocument> document;
    LargeText large;
  };
  static Content prepare(std::string utf8, const QFont& font, QThread* target);
  void showContent(Content content);

  // `text` laid out as a document in `font`, on any thread, then handed to `target`'s thread.
  static std::unique_ptr<QTextDocument> layOut(const QString& text, const QFont& font, QThread* target);
  // Shows a document from layOut() in place of the box's text (GUI thread).
  void showDocument(std::unique_ptr<QTextDocument> document);
  // True while a paste is being laid out; the box takes no typing meanwhile.
  bool layingOut() const { return layingOut_; }

  // True while the box shows a LargeText: it is read-only then, except that once everything is
  // selected (Ctrl+A) typing, a paste, cut or delete replaces the whole text, as in any box.
  bool showsLargeText() const { return large_ != nullptr; }
  // The box's text, its lines ending in "\r\n", however it is kept.
  std::string text() const;
  int lineCount() const;

 protected:
  void insertFromMimeData(const QMimeData* source) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class LargeTextView;
  // Back to an ordinary editable box, empty.
  void dropLargeText();

  std::thread worker_;
  bool layingOut_ = false;
  std::unique_ptr<LargeText> large_;
  LargeTextView* view_ = nullptr;
};

}  // namespace tessary::app
