// DorvaneWindowAccountPage.h - page 2 of the wizard: the user's account on the stream
// service, a sign-in that asks the service which patch streams the account may follow, and
// the choice of one of them, kept in the window's settings record.
//
// Ownership: made by the window like every page. Threads: the GUI thread, except the
// request itself, which runs on a worker of the global worker host and hands its answer back
// as a work item for the GUI thread.
#pragma once

#include "wizard/DorvaneWindowPage.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"

#include <cstdint>
#include <map>

class UIEditTextControl;
class UIProgressSpinner;
class UIPushButton;
class UIZarnStaticText;

// Stream id to display name, ordered by the ids' bytes.
using DorvaneStreamList = std::map<CXString, CXString>;

// What one stream-check answer means. Either a message to show (messageKey not empty), or
// the streams of the account with the one chosen.
struct DorvaneStreamCheckOutcome {
  CXString messageKey;
  // Given for "$dorvane_account_error": the service's own refusal text, shown as it is.
  CXString errorText;
  // The message stands alone, over no page ("$dorvane_account_uptodate").
  bool ownerless = false;
  DorvaneStreamList streams;
  CXString streamId;
};

// Reads the answer: a failed request, a refusal, a malformed answer, an account without
// streams, or the streams with the chosen id (the saved id when listed, else the answer's
// listed default stream, else the smallest id).
DorvaneStreamCheckOutcome ReadStreamCheckAnswer(CXResult result,
                                                const CXString& body,
                                                const CXString& savedStreamId);
// The text of the outcome's message, with the refusal text in place of "$1" as it is: it is
// never searched for markers or references.
CXString StreamCheckMessageText(const DorvaneStreamCheckOutcome& outcome);

class DorvaneWindowAccountPage : public DorvaneWindowPage {
 public:
  // What one sign-in sends, gathered on the GUI thread, so the worker reads nothing of the
  // window or the page.
  struct StreamCheckRequest {
    CXString serviceAddress;  // "https://host[:port]"; empty when the configured one was refused.
    CXString userName;
    CXString password;
    CXString localeCode;
    CXString bundleId;
    int32_t installationMode = 0;
    CXString installationId;
  };

  explicit DorvaneWindowAccountPage(DorvaneWindow* window);

  // ---- UIElement ----
  // Makes the texts, both fields (filled from the settings), the spinner and the buttons,
  // and queues the focus for the user name field.
  void Create() override;
  void LayoutChildren() override;
  // Back, the fields' changes and the sign-in.
  int32_t HandleMessage(CXMessage& message) override;
  // Waits for the page's work items (a sign-in that runs finishes first); an answer that
  // comes in meanwhile is dropped.
  void Destroy() override;

  // ---- DorvaneWindowPage ----
  // A sign-in runs.
  bool IsBusy() override;

  // The stream check, on a worker thread: body receives the answer, result the request's
  // result (InvalidArgument, with no request made, without a service address). Nothing of
  // the request is logged.
  // Blocks: for the request.
  static void RequestStreamCheck(const StreamCheckRequest& request,
                                 CXString& body,
                                 CXResult& result);
  // The answer, on the GUI thread: the page becomes usable again, then shows why the sign-in
  // was refused, or stores the account and its streams in the settings and moves on.
  void HandleStreamCheckAnswer(const CXString& userName,
                               const CXString& password,
                               const CXString& body,
                               CXResult result);

 protected:
  ~DorvaneWindowAccountPage() override;

 private:
  friend class DorvaneWindowAccountPageTestApi;

  void StartSignIn();
  StreamCheckRequest MakeRequest(const CXString& userName, const CXString& password) const;
  void SetInputEnabled(bool enabled);
  void UpdateNextEnabled();

  // Where the requests go instead of the configured address, when not empty (tests).
  static CXString s_serviceAddressOverride;

  // Children: the element tree destroys them; null until Create.
  UIZarnStaticText* m_prompt = nullptr;
  UIZarnStaticText* m_userNameLabel = nullptr;
  UIEditTextControl* m_userNameField = nullptr;
  UIZarnStaticText* m_passwordLabel = nullptr;
  UIEditTextControl* m_passwordField = nullptr;
  UIProgressSpinner* m_spinner = nullptr;
  UIPushButton* m_next = nullptr;
  UIPushButton* m_back = nullptr;
  bool m_closing = false;  // Destroy has begun: answers are dropped.
};
