#include "widgets/Questions.h"

namespace tessary::app {
namespace {

QuestionAnswerer& answerer() {
  static QuestionAnswerer answerer;
  return answerer;
}

}  // namespace

QMessageBox::StandardButton ask(QWidget* parent, const QString& question, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton, QMessageBox::StandardButton escape) {
  if (answerer()) return answerer()(question, buttons);
  QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), question, buttons, parent);
  box.setDefaultButton(defaultButton);
  box.setEscapeButton(escape);
  const int answer = box.exec();
  // The box's close button answers like Esc.
  return buttons.testFlag(static_cast<QMessageBox::StandardButton>(answer)) ? static_cast<QMessageBox::StandardButton>(answer)
                                                                           : escape;
}

void setQuestionAnswerer(QuestionAnswerer answer) {
  answerer() = std::move(answer);
}

}  // namespace tessary::app
