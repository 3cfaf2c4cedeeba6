// DorvaneTask.cpp - the base behaviour of the task interface.
#include "patch/DorvaneTask.h"

DorvaneTask::~DorvaneTask() = default;

bool DorvaneTask::Start(const CXString& /*targetPath*/) {
  return true;
}

void DorvaneTask::Proceed() {}

void DorvaneTask::Cancel() {}

void DorvaneTask::AnswerQuestion(bool /*yes*/) {}
