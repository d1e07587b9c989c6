#pragma once
// The window's yes/no questions ("提示" boxes that wait for the answer): whether to continue a
// run, to discard one, to clear a list that was not exported, to close while a run goes.
// Tests answer them through an answerer instead of a box.

#include <QMessageBox>

#include <functional>

namespace tessary::app {

// Asks `question` with `buttons`; the default button is preselected, Esc or closing the box
// answers `escape`.
QMessageBox::StandardButton ask(QWidget* parent, const QString& question, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton, QMessageBox::StandardButton escape);

// Replaces the boxes (tests): the answerer is given each question with its buttons and answers
// it; an empty function brings the boxes back.
using QuestionAnswerer =
    std::function<QMessageBox::StandardButton(const QString& question, QMessageBox::StandardButtons buttons)>;
void setQuestionAnswerer(QuestionAnswerer answerer);

}  // namespace tessary::app
