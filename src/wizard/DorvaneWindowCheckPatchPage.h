// DorvaneWindowCheckPatchPage.h - the wizard page that finds out whether there is something to
// apply to the target: offline it checks the anchor file's MD5 against the configured one,
// online it asks the stream service for the stream file of the chosen stream and build.
#pragma once

#include "wizard/DorvaneWindowPage.h"
#include "foundation/CXResult.h"
#include "foundation/CXString.h"
#include "foundation/CXStringArgument.h"

#include <cstdint>
#include <functional>
#include <vector>

class UIProgressSpinner;
class UIPushButton;
class UIZarnStaticText;

// What the check reads, copied from the window and the run options on the GUI thread when
// the page is built, so that the worker touches nothing the GUI thread owns.
struct DorvaneCheckPatchInputs {
  bool installationMode = false;
  bool offline = false;
  CXString targetPath;      // Framework form.
  CXString anchorFile;      // Relative to the target.
  CXString anchorChecksum;  // Offline: the MD5 the anchor file must have, as configured.
  CXString installationId;
  CXString userName;
  CXString password;
  CXString streamId;
  CXString localeCode;
  CXString serviceAddress;  // "https://host[:port]"; empty when the configuration's is refused.
};

// How a check ended without asking the service.
enum class DorvaneCheckPatchOutcome : int32_t {
  OfflineReady = 0,
  AnchorMismatch = 1,
};

// Ownership: made by the window, ended through Destroy.
// Threads: the GUI thread, except RequestStreamFile, which runs on a worker with the copy of
// the inputs made in Create; its outcome comes back as a work item for the GUI thread with
// the page as group, and Destroy waits for the group, so no item outlives the page.
class DorvaneWindowCheckPatchPage : public DorvaneWindowPage {
 public:
  // The sheet of a request that failed: it never names the request, which holds the password.
  static constexpr const char* kServerFailureMessage =
      "Failed to access patch server. Please check your internet connection or try again later.";

  explicit DorvaneWindowCheckPatchPage(DorvaneWindow* window);

  // ---- UIElement ----
  // Builds the status text, spinner, next and back buttons and queues the check.
  void Create() override;
  // Waits for the check's work items; an outcome that arrives meanwhile changes nothing.
  void Destroy() override;
  void LayoutChildren() override;
  // The buttons' "click" posts "next-page" / "prev-page".
  int32_t HandleMessage(CXMessage& message) override;

  // ---- DorvaneWindowPage ----
  // True from Create until an outcome has been shown.
  bool IsBusy() override { return m_checking; }

  // Worker thread: works out the build identity and the outcome and queues it for the GUI
  // thread. Blocks: for the anchor file's MD5 and the request.
  void RequestStreamFile();
  // GUI thread: the stream service's answer text and the request's result.
  void HandleStreamFileAnswer(const CXString& body, CXResult result);
  // GUI thread: the anchor file (framework form) did not open or could not be read whole,
  // with the failing result.
  void ShowAnchorFileError(const CXString& path, CXResult result);
  // GUI thread: an outcome reached without the service.
  void ShowLocalOutcome(DorvaneCheckPatchOutcome outcome);

 protected:
  ~DorvaneWindowCheckPatchPage() override;

 private:
  friend class DorvaneWindowCheckPatchPageTestApi;

  // Queues the job for the GUI thread with the page as group.
  void QueueForPage(std::function<void()> job);
  // The check has ended: back enabled, next disabled, spinner hidden. False when the page is
  // being destroyed and the outcome is to be dropped.
  bool EndCheck();
  // The patch can be applied: next enabled, and the focus on it.
  void EnableNext();
  void SetStatus(CXStringArgument text);
  // A message sheet over the page; each argument is noted with it in the test log.
  void ShowSheet(const CXString& text, const std::vector<CXString>& arguments = {});
  void Refuse(const char* sheetKey);

  DorvaneCheckPatchInputs m_inputs;          // Written in Create, then read only.
  UIZarnStaticText* m_statusText = nullptr;  // Children: the element tree destroys them.
  UIProgressSpinner* m_spinner = nullptr;
  UIPushButton* m_nextButton = nullptr;
  UIPushButton* m_backButton = nullptr;
  bool m_checking = false;
  bool m_destroying = false;  // Set by Destroy before it waits for the group.
};

// The inputs of a check for the window as it stands (GUI thread).
DorvaneCheckPatchInputs CollectCheckPatchInputs(const DorvaneWindow& window);
