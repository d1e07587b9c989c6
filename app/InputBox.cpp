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
  // The box's kind of layout, set before the text so that the lines are counted here as well.
  document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
  document->setPlainText(text);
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
  const QTextCursor cursor = textCursor();
  QString text = toPlainText();
  QString pasted = source->text();
  pasted.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  pasted.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const int from = cursor.selectionStart();
  text.replace(from, cursor.selectionEnd() - from, pasted);
  const int caret = from + static_cast<int>(pasted.size());

  if (worker_.joinable()) worker_.join();
  setReadOnly(true);
  layingOut_ = true;
  const QFont font = document()->defaultFont();
  QThread* gui = thread();
  worker_ = std::thread([this, text = std::move(text), font, gui, caret] {
    auto document = std::make_shared<std::unique_ptr<QTextDocument>>(layOut(text, font, gui));
    // Should the box go away first, the call is dropped and the document freed with it.
    QMetaObject::invokeMethod(
        this,
        [this, document, caret] {
          showDocument(std::move(*document));
          QTextCursor end(this->document());
          end.setPosition(std::min(caret, this->document()->characterCount() - 1));
          setTextCursor(end);
          setReadOnly(false);
          layingOut_ = false;
        },
        Qt::QueuedConnection);
  });
}

}  // namespace tessary::app
