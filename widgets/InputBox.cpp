#include "widgets/InputBox.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <algorithm>

namespace tessary::app {

LargeText LargeText::index(std::string text) {
  LargeText made;
  made.lineStarts.push_back(0);
  std::size_t to = 0;
  for (std::size_t from = 0; from < text.size(); ++from) {
    char c = text[from];
    if (c == '\r') {
      if (from + 1 < text.size() && text[from + 1] == '\n') continue;
      c = '\n';
    }
    text[to++] = c;
    if (c == '\n') {
      made.widestLine = std::max<std::size_t>(made.widestLine, to - 1 - made.lineStarts.back());
      made.lineStarts.push_back(to);
    }
  }
  text.resize(to);
  made.widestLine = std::max<std::size_t>(made.widestLine, to - made.lineStarts.back());
  made.utf8 = std::move(text);
  return made;
}

std::string_view LargeText::line(int i) const {
  const std::size_t from = lineStarts[i];
  const std::size_t to = i + 1 < lineCount() ? lineStarts[i + 1] - 1 : utf8.size();
  return std::string_view(utf8).substr(from, to - from);
}

// Draws the lines of a LargeText that are in sight, over the whole of its box.
class LargeTextView : public QAbstractScrollArea {
 public:
  LargeTextView(InputBox& box) : QAbstractScrollArea(&box), box_(box) {
    setFrameStyle(box.frameStyle());
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
  }

  void restart() {
    allSelected_ = false;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    fitScrollBars();
    viewport()->update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const LargeText& text = *box_.large_;
    QPainter painter(viewport());
    painter.setFont(box_.font());
    const QFontMetrics metrics(box_.font());
    const int height = metrics.lineSpacing(), margin = kMargin - horizontalScrollBar()->value();
    const QPalette& colours = palette();
    int y = kMargin;
    for (int i = verticalScrollBar()->value(); i < text.lineCount() && y < viewport()->height(); ++i, y += height) {
      const std::string_view line = text.line(i);
      const QRect row(margin, y, viewport()->width() + horizontalScrollBar()->value(), height);
      if (allSelected_) painter.fillRect(row, colours.highlight());
      painter.setPen(allSelected_ ? colours.highlightedText().color() : colours.text().color());
      painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs,
                       QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }
  }

  void resizeEvent(QResizeEvent*) override { fitScrollBars(); }

  void mousePressEvent(QMouseEvent*) override {
    if (!allSelected_) return;
    allSelected_ = false;
    viewport()->update();
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event == QKeySequence::SelectAll) {
      allSelected_ = true;
      viewport()->update();
      return;
    }
    if (event == QKeySequence::Copy || event == QKeySequence::Cut) {
      if (allSelected_) QApplication::clipboard()->setText(QString::fromStdString(box_.large_->utf8));
      if (allSelected_ && event == QKeySequence::Cut) box_.dropLargeText();
      return;
    }
    const bool replaces = event == QKeySequence::Paste || event->key() == Qt::Key_Delete ||
                          event->key() == Qt::Key_Backspace ||
                          (!event->text().isEmpty() && event->text().front().isPrint());
    if (replaces) {
      if (!allSelected_) return;  // read-only but for the whole text
      InputBox& box = box_;
      box.dropLargeText();  // frees this view's text, and hides it
      if (event == QKeySequence::Paste)
        box.paste();
      else if (event->key() != Qt::Key_Delete && event->key() != Qt::Key_Backspace)
        box.insertPlainText(event->text());
      return;
    }
    QAbstractScrollArea::keyPressEvent(event);  // the arrows and page keys scroll
  }

 private:
  static constexpr int kMargin = 4;

  void fitScrollBars() {
    if (!box_.large_) return;
    const QFontMetrics metrics(box_.font());
    const int rows = std::max(1, (viewport()->height() - kMargin) / metrics.lineSpacing());
    verticalScrollBar()->setRange(0, std::max(0, box_.large_->lineCount() - rows));
    verticalScrollBar()->setPageStep(rows);
    // Widest by its bytes: a little more than its drawn width for text beyond ASCII, never less.
    const auto widest = static_cast<int>(std::min<std::size_t>(box_.large_->widestLine, 1u << 16));
    horizontalScrollBar()->setRange(0, std::max(0, widest * metrics.maxWidth() + 2 * kMargin - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(metrics.averageCharWidth());
  }

  InputBox& box_;
  bool allSelected_ = false;
};

InputBox::InputBox(QWidget* parent) : QPlainTextEdit(parent) {
  // Whatever changes the box's document (a program setting its text, a new import) replaces a
  // LargeText.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { dropLargeText(); });
}

InputBox::~InputBox() {
  if (worker_.joinable()) worker_.join();
}

std::unique_ptr<QTextDocument> InputBox::layOut(const QString& text, const QFont& font, QThread* target) {
  auto document = std::make_unique<QTextDocument>();
  document->setDefaultFont(font);
  // The box's kind of layout and wrapping, set before the text so that the lines are counted
  // here as well: a box shown a document that wraps otherwise lays every line out again.
  document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
  QTextOption option = document->defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // QPlainTextEdit's own
  document->setDefaultTextOption(option);
  document->setPlainText(text);
  // The box clears each line's layout when it takes the document, making the ones missing: made
  // here, that is not 100,000 allocations on the GUI thread.
  for (QTextBlock block = document->begin(); block != document->end(); block = block.next()) block.layout();
  document->moveToThread(target);
  return document;
}

InputBox::Content InputBox::prepare(std::string utf8, const QFont& font, QThread* target) {
  Content content;
  if (std::count(utf8.begin(), utf8.end(), '\n') > kLinesLaidOutAtMost)
    content.large = LargeText::index(std::move(utf8));
  else
    content.document = layOut(QString::fromStdString(utf8), font, target);
  return content;
}

void InputBox::showContent(Content content) {
  if (content.document) {
    showDocument(std::move(content.document));
    return;
  }
  // The document's text goes first, so that the box holds the text only once.
  showDocument(layOut(QString(), document()->defaultFont(), thread()));
  large_ = std::make_unique<LargeText>(std::move(content.large));
  if (!view_) view_ = new LargeTextView(*this);
  view_->setGeometry(rect());
  view_->restart();
  const bool focused = hasFocus();
  setReadOnly(true);
  setFocusProxy(view_);
  view_->show();
  if (focused) view_->setFocus();
}

void InputBox::dropLargeText() {
  if (!large_) return;
  const bool focused = view_->hasFocus();
  setFocusProxy(nullptr);
  view_->hide();
  large_.reset();
  setReadOnly(false);
  if (focused) setFocus();
}

void InputBox::showDocument(std::unique_ptr<QTextDocument> document) {
  dropLargeText();
  // The box frees its own first document when it is replaced; the guard sees that.
  QPointer<QTextDocument> previous = this->document();
  QTextDocument* next = document.release();
  next->setParent(this);
  setDocument(next);
  // A document shown before is ours to free.
  if (previous && previous != next && previous->parent() == this) previous->deleteLater();
}

std::string InputBox::text() const {
  if (!large_) {
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text.toStdString();
  }
  std::string text;
  text.reserve(large_->utf8.size() + large_->lineStarts.size());
  for (char c : large_->utf8) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

int InputBox::lineCount() const {
  return large_ ? large_->lineCount() : document()->blockCount();
}

void InputBox::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  if (view_) view_->setGeometry(rect());
}

void InputBox::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source->hasText() || source->text().count(QLatin1Char('\n')) < kLinesLaidOutHere) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  // The paste takes the selection's place, as a paste does; the box's whole text goes with it.
  // Copies share their data: the line ends and the splice are the worker's.
  const QTextCursor cursor = textCursor();
  const int from = cursor.selectionStart(), to = cursor.selectionEnd();
  if (worker_.joinable()) worker_.join();
  setReadOnly(true);
  layingOut_ = true;
  const QFont font = document()->defaultFont();
  QThread* gui = thread();
  worker_ = std::thread([this, text = toPlainText(), pasted = source->text(), from, to, font, gui]() mutable {
    pasted.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    pasted.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(from, to - from, pasted);
    const int caret = from + static_cast<int>(pasted.size());
    auto document = std::make_shared<std::unique_ptr<QTextDocument>>(layOut(text, font, gui));
    // Should the box go away first, the call is dropped and the document freed with it.
    QMetaObject::invokeMethod(
        this,
        [this, document, caret] {
          showDocument(std::move(*document));
          // The caret, which scrolls the box to it, in a step of its own: each step keeps the
          // window waiting only a little.
          QMetaObject::invokeMethod(
              this,
              [this, caret] {
                QTextCursor end(this->document());
                end.setPosition(std::min(caret, this->document()->characterCount() - 1));
                setTextCursor(end);
                setReadOnly(false);
                layingOut_ = false;
              },
              Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace tessary::app
