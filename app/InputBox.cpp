#include "app/InputBox.h"

#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <algorithm>

namespace tessary::app {

InputBox::InputBox(QWidget* parent) : QPlainTextEdit(parent) {}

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

void InputBox::showDocument(std::unique_ptr<QTextDocument> document) {
  // The box frees its own first document when it is replaced; the guard sees that.
  QPointer<QTextDocument> previous = this->document();
  QTextDocument* next = document.release();
  next->setParent(this);
  setDocument(next);
  // A document shown before is ours to free.
  if (previous && previous != next && previous->parent() == this) previous->deleteLater();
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
