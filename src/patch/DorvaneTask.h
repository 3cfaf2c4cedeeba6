// DorvaneTask.h - the interface of every patch task, its states and its status record.
//
// A task does its work on a thread of its own and publishes a DorvaneTaskStatus that the
// user interface reads by polling; it is the task's only channel to the user.
#pragma once

#include "foundation/CXString.h"

#include <cstdint>

enum class DorvaneTaskState : int32_t {
  NotStarted = 0,    // Exists, not configured.
  Ready = 1,         // Configured; a started body waits here for Proceed.
  Working = 2,       // A step without a measurable fraction.
  Transferring = 3,  // A step whose progress means something.
  Succeeded = 4,     // Final.
  Failed = 5,        // Final; also written for a moment by AnswerQuestion(false).
  Question = 6,      // The body waits for AnswerQuestion.
  AnsweredYes = 7,   // Between AnswerQuestion(true) and the body taking the answer.
};

// A copy taken under the task's lock: the reader never holds it.
struct DorvaneTaskStatus {
  DorvaneTaskState state = DorvaneTaskState::NotStarted;
  float progress = 0.0f;  // 0 to 1.
  CXString statusText;    // The headline of the current step, localised.
  CXString detailsText;   // A failure's message, or the question of state 6.
  CXString thirdText;     // The technical detail that goes with it; often empty.
};

// Every concrete task also derives from CXThread, whose stop request is the task's cancel
// flag. The base operations do nothing (Start answers true); GetStatus every kind provides.
// Threads: the owner's thread (the GUI thread) calls every operation here.
class DorvaneTask {
 public:
  virtual ~DorvaneTask();

  virtual bool Start(const CXString& targetPath);
  virtual void Proceed();
  virtual void Cancel();
  virtual void GetStatus(DorvaneTaskStatus& status) = 0;
  virtual void AnswerQuestion(bool yes);
};
