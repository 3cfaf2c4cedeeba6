/*
 * Checks message posting. A post keeps records of target, message, payload and due time. Each turn
 * of the owning CXTaskHost delivers the records already due, by due time and then posting order,
 * and stops at the first one not yet due. Records for destroyed or missing targets are dropped
 * with their message and payload. A CXMessagePostTask delivers only once it is attached to a host,
 * and posts from other threads arrive on the host's thread. The stress test feeds a relay from
 * posting threads while other threads send to its listeners directly and listeners come and go.
 */
#include "concurrency/CXMessagePost.h"

#include "ConcurrencyTestSupport.h"
#include "concurrency/CXMessage.h"
#include "concurrency/CXMessagePipe.h"
#include "concurrency/CXMessageTarget.h"
#include "concurrency/CXTaskHost.h"
#include "concurrency/CXThread.h"
#include "concurrency/CXThreadDelegate.h"
#include "foundation/CXDeadline.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"
#include "foundation/CXThreadLocal.h"
#include "foundation/CXTime.h"
#include "foundation/DynamicReferenceCount.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Delivery {
  std::string name;
  int64_t threadId;
  int64_t time;  // CXTime milliseconds at delivery.
};

// Records every message it handles, with thread and time.
class RecordingTarget : public CXMessageTarget {
 public:
  int32_t HandleMessage(CXMessage& message) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_deliveries.push_back(
        {message.GetName().GetData(), CXCurrentThreadId(), CXTime::Now().GetMilliseconds()});
    // m_action runs with m_lock held, so it must not call Names() or take m_lock again; std::mutex
    // is not recursive.
    if (m_action) {
      m_action();
    }
    return 0;
  }

  std::vector<std::string> Names() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> names;
    for (const Delivery& delivery : m_deliveries) {
      names.push_back(delivery.name);
    }
    return names;
  }

  std::mutex m_lock;
  std::vector<Delivery> m_deliveries;  // Guarded by m_lock.
  std::function<void()> m_action;
};

// Notes its own destruction.
class NotingMessage : public CXMessage {
 public:
  NotingMessage(const char* name, bool* destroyed)
      : CXMessage(name, nullptr), m_destroyed(destroyed) {}
  ~NotingMessage() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

class NotingPayload : public DynamicReferenceCount {
 public:
  explicit NotingPayload(std::atomic<int>* live) : m_live(live) { ++*m_live; }

 private:
  // The destructor is private, so the payload dies only through its reference count, and dying
  // lowers the live count.
  ~NotingPayload() override { --*m_live; }
  std::atomic<int>* m_live;
};

std::unique_ptr<CXMessage> Named(const char* name) {
  return std::make_unique<CXMessage>(name, nullptr);
}

CXTime InMilliseconds(int64_t milliseconds) {
  return CXTime(CXTime::Now().GetMilliseconds() + milliseconds);
}

// A post task driven by hand on the test thread.
struct ManualPost {
  // host is declared before task, so task is destroyed first. Each host.RunTasks() on the test
  // thread is one turn.
  ManualPost() { host.AttachTask(&task); }

  CXTaskHost host;
  CXMessagePostTask task{-1, "manual"};
};

TEST(CXMessagePost, TurnDeliversDueRecordsByDueTimeThenPostingOrder) {
  ManualPost post;
  RecordingTarget target;
  const CXTime past(CXTime::Now().GetMilliseconds() - 1000);
  // Posted first but due 1 ms after the others, so it is delivered last.
  post.task.Post(&target, Named("second-due"), nullptr, CXTime(past.GetMilliseconds() + 1));
  post.task.Post(&target, Named("first"), nullptr, past);
  post.task.Post(&target, Named("second"), nullptr, past);
  post.task.Post(&target, Named("third"), nullptr, past);
  EXPECT_TRUE(target.Names().empty());  // Nothing until a turn.
  post.host.RunTasks();
  // The three records with equal due times keep their posting order.
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"first", "second", "third", "second-due"}));
}

TEST(CXMessagePost, TurnStopsAtTheFirstRecordNotYetDue) {
  ManualPost post;
  RecordingTarget target;
  const CXTime past(CXTime::Now().GetMilliseconds() - 1000);
  post.task.Post(&target, Named("1"), nullptr, past);
  post.task.Post(&target, Named("2"), nullptr, past);
  // The first record not yet due ends the turn, so it and the two after it stay pending: three in
  // all.
  post.task.Post(&target, Named("3"), nullptr, InMilliseconds(60000));
  post.task.Post(&target, Named("4"), nullptr, InMilliseconds(60001));
  post.task.Post(&target, Named("5"), nullptr, InMilliseconds(60002));
  post.host.RunTasks();
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(post.task.GetPendingCount(), 3);
}

TEST(CXMessagePost, LaterDueTimeIsNotDeliveredEarly) {
  ManualPost post;
  RecordingTarget target;
  const CXTime firstDue = InMilliseconds(300);
  const CXTime secondDue = InMilliseconds(450);
  // Posted out of due order; the first turn finds only "now" due.
  post.task.Post(&target, Named("later"), nullptr, secondDue);
  post.task.Post(&target, Named("late"), nullptr, firstDue);
  post.task.Post(&target, Named("now"), nullptr, CXTime::Now());
  post.host.RunTasks();
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"now"}));
  // Each try runs another turn until all three have arrived. The delivery times then show neither
  // came before its due time.
  ASSERT_TRUE(WaitFor([&] {
    post.host.RunTasks();
    return target.Names().size() == 3;
  }));
  std::lock_guard<std::mutex> guard(target.m_lock);
  EXPECT_EQ(target.m_deliveries[1].name, "late");
  EXPECT_GE(target.m_deliveries[1].time, firstDue.GetMilliseconds());
  EXPECT_EQ(target.m_deliveries[2].name, "later");
  EXPECT_GE(target.m_deliveries[2].time, secondDue.GetMilliseconds());
}

TEST(CXMessagePost, PostToDestroyedTargetIsDroppedWithItsMessageAndPayload) {
  ManualPost post;
  auto target = std::make_unique<RecordingTarget>();
  bool messageDestroyed = false;
  std::atomic<int> livePayloads{0};
  post.task.Post(target.get(), std::make_unique<NotingMessage>("lost", &messageDestroyed),
                 CXRefPtr<DynamicReferenceCount>::Adopt(new NotingPayload(&livePayloads)),
                 CXTime::Now());
  EXPECT_EQ(livePayloads.load(), 1);  // Kept by the record.
  // The target is destroyed before any turn, so the record's delivery finds it gone.
  target.reset();
  post.host.RunTasks();
  // Dropping the record destroyed the message and released the payload.
  EXPECT_TRUE(messageDestroyed);
  EXPECT_EQ(livePayloads.load(), 0);
  EXPECT_EQ(post.task.GetPendingCount(), 0);
}

TEST(CXMessagePost, PostFromAHandlerIsDeliveredOnTheFollowingTurn) {
  ManualPost post;
  RecordingTarget target;
  bool reposted = false;
  target.m_action = [&] {
    if (!reposted) {
      reposted = true;
      // Posted during the turn, so this turn does not deliver it but the next one does.
      post.task.Post(&target, Named("again"), nullptr, CXTime::Now());
    }
  };
  post.task.Post(&target, Named("first"), nullptr, CXTime::Now());
  post.host.RunTasks();
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"first"}));
  post.host.RunTasks();
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"first", "again"}));
}

TEST(CXMessagePost, TaskWithoutAThreadDeliversOnlyOnceAttached) {
  CXMessagePostTask task(-1, "detached");
  EXPECT_EQ(task.GetHost(), nullptr);
  RecordingTarget target;
  task.Post(&target, Named("waiting"), nullptr, CXTime::Now());
  CXTaskHost host;
  // This host has not been given the task, so its turn delivers nothing.
  host.RunTasks();
  EXPECT_TRUE(target.Names().empty());
  host.AttachTask(&task);
  host.RunTasks();
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"waiting"}));
}

TEST(CXMessagePost, DeliverOneTakesOneDueRecord) {
  // A bare post with no task, driven by DeliverOne. Each call handles at most one due record and
  // returns false when none is due.
  CXMessagePost post;
  RecordingTarget target;
  EXPECT_FALSE(post.DeliverOne());
  post.Post(&target, Named("a"), nullptr, CXTime::Now());
  post.Post(&target, Named("b"), nullptr, CXTime::Now());
  post.Post(nullptr, Named("nobody"), nullptr, CXTime::Now());
  post.Post(&target, Named("future"), nullptr, InMilliseconds(60000));
  EXPECT_TRUE(post.DeliverOne());
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(post.DeliverOne());
  EXPECT_TRUE(post.DeliverOne());  // Dropped: no target.
  // Only the future record is left, and it is not due yet.
  EXPECT_FALSE(post.DeliverOne());
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"a", "b"}));
}

TEST(CXMessagePost, PostToListenersGoesThroughTheTargetsPipes) {
  ManualPost post;
  CXMessageTarget source;
  RecordingTarget listener;
  // The listener owns the pipe list and connects it to source, so PostToListeners reaches the
  // listener through that pipe.
  CXMessagePipeList pipes(&listener);
  pipes.Connect(&source);
  post.task.PostToListeners(&source, Named("broadcast"), nullptr, CXTime::Now());
  post.host.RunTasks();
  EXPECT_EQ(listener.Names(), (std::vector<std::string>{"broadcast"}));
}

TEST(CXMessagePost, DestroyedPostDeletesUndeliveredMessages) {
  bool destroyed = false;
  std::atomic<int> livePayloads{0};
  RecordingTarget target;
  {
    // Goes out of scope with its record undelivered.
    CXMessagePost post;
    post.Post(&target, std::make_unique<NotingMessage>("never", &destroyed),
              CXRefPtr<DynamicReferenceCount>::Adopt(new NotingPayload(&livePayloads)),
              InMilliseconds(60000));
  }
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(livePayloads.load(), 0);
  EXPECT_TRUE(target.Names().empty());
}

TEST(CXMessagePost, MainThreadSingletonDeliversOnTheMainThreadsHost) {
  ScopedThreadRegistry registry;
  // Gives this thread the task host whose RunTasks below delivers the singleton's records.
  CXTaskHost::CreateForCurrentThread();
  CXMessagePost* post = CXMessagePostTask::GetMainThreadSingleton();
  EXPECT_EQ(CXMessagePostTask::GetMainThreadSingleton(), post);
  RecordingTarget target;
  // Posted from another thread, but delivered only when this thread runs its tasks.
  TestWorker poster([&] { post->Post(&target, Named("to-main"), nullptr, CXTime::Now()); });
  ASSERT_TRUE(poster.WaitDone());
  CXTaskHost::GetCurrent()->RunTasks();
  ASSERT_EQ(target.Names(), (std::vector<std::string>{"to-main"}));
  // Delivered on this thread, not on the poster's.
  EXPECT_EQ(target.m_deliveries[0].threadId, CXCurrentThreadId());
  DestroyMainThreadPostTask();
  CXThread::RunExitHandlers(CXThread::GetMain());
}

// A framework thread that runs its host's tasks until stopped, with a post
// task of its own.
class ReceiverThread {
 public:
  // The thread body makes its post task on its own stack with its thread id and publishes it
  // through m_post. It then turns its host about every millisecond until a stop is requested.
  // m_thread is declared last, so m_id and m_post exist before it is built, and Start runs only
  // after every member is built.
  ReceiverThread()
      : m_thread(
            [this] {
              m_id = CXCurrentThreadId();
              CXMessagePostTask post(m_id, "receiver");
              m_post = &post;
              CXThread* self = CXThread::GetCurrent();
              while (!self->IsStopRequested()) {
                CXTaskHost::GetCurrent()->RunTasks();
                ::Sleep(1);
              }
              // Cleared before the local task goes out of scope.
              m_post = nullptr;
            },
            "receiver") {
    m_thread.Start();
  }

  // Null until the thread runs.
  CXMessagePost* WaitForPost() {
    // If WaitFor gives up this still returns null, so callers assert on the result.
    WaitFor([this] { return m_post.load() != nullptr; });
    return m_post.load();
  }
  int64_t GetId() const { return m_id.load(); }
  void Stop() { m_thread.Stop(); }

 private:
  std::atomic<int64_t> m_id{0};
  std::atomic<CXMessagePost*> m_post{nullptr};
  CXThreadDelegate m_thread;
};

TEST(CXMessagePost, PostsFromAnotherThreadArriveInOrderOnTheReceivingThread) {
  ScopedThreadRegistry registry;
  RecordingTarget target;
  ReceiverThread receiver;
  CXMessagePost* post = receiver.WaitForPost();
  ASSERT_NE(post, nullptr);
  const CXTime due = CXTime::Now();
  for (const char* name : {"one", "two", "three"}) {
    // One thread and one due time, so posting order decides the delivery order.
    post->Post(&target, Named(name), nullptr, due);
  }
  ASSERT_TRUE(WaitFor([&] { return target.Names().size() == 3; }));
  receiver.Stop();
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"one", "two", "three"}));
  for (const Delivery& delivery : target.m_deliveries) {
    // Every delivery ran on the receiver's thread.
    EXPECT_EQ(delivery.threadId, receiver.GetId());
  }
}

// Counts every (sender, sequence) key it receives.
class CountingListener : public CXMessageTarget {
 public:
  explicit CountingListener(size_t keys) : m_counts(keys) {}
  // m_counts is declared after m_pipes and so is destroyed first. Closing the pipes here does it
  // before any member goes.
  ~CountingListener() override { m_pipes.CloseAll(); }

  int32_t HandleMessage(CXMessage& message) override {
    // Messages of other types are ignored.
    if (auto* number = dynamic_cast<CXMessageIntParam*>(&message)) {
      ++m_counts[static_cast<size_t>(number->GetValue())];
    }
    return 0;
  }

  CXMessagePipeList m_pipes{this};
  std::vector<std::atomic<int>> m_counts;
};

// Receives posts on the receiving thread and relays them to its listeners.
class RelayTarget : public CXMessageTarget {
 public:
  explicit RelayTarget(size_t keys) : m_received(keys) {}

  int32_t HandleMessage(CXMessage& message) override {
    // Expects every message to be a CXMessageIntParam; the stress test posts nothing else to this
    // target.
    auto& number = static_cast<CXMessageIntParam&>(message);
    const size_t key = static_cast<size_t>(number.GetValue());
    ++m_received[key];
    // The first delivery counts as one change from the initial 0, so a final count of 1 means
    // every delivery ran on one thread.
    if (m_lastThread.exchange(CXCurrentThreadId()) != CXCurrentThreadId()) {
      ++m_threadChanges;
    }
    SendToListeners(message);
    // Counted after forwarding, so once this reaches the posted total every forward has finished.
    ++m_deliveredCount;
    return 0;
  }

  std::vector<std::atomic<int>> m_received;
  std::atomic<int64_t> m_lastThread{0};
  std::atomic<int> m_threadChanges{0};
  std::atomic<int> m_deliveredCount{0};
};

TEST(CXMessagePost, ManyThreadsPostAndListenWithoutLossOrDuplicates) {
  ScopedThreadRegistry registry;
  constexpr int kPosters = 4;
  constexpr int kDirectSenders = 2;
  // Four threads post to the relay and two call SendToListeners directly. Each key is sender *
  // 20000 + i, which gives 120000 keys in all.
  constexpr int kSenders = kPosters + kDirectSenders;
  constexpr int kMaxPerThread = 20000;
  constexpr size_t kKeys = size_t{kSenders} * kMaxPerThread;
  constexpr int64_t kSendingMilliseconds = 1000;
  std::atomic<int> livePayloads{0};

  RelayTarget relay(kKeys);
  // These stay connected for the whole test, so each must see every sent key exactly once.
  CountingListener stable[3] = {CountingListener(kKeys), CountingListener(kKeys),
                                CountingListener(kKeys)};
  for (CountingListener& listener : stable) {
    listener.m_pipes.Connect(&relay);
  }
  ReceiverThread receiver;
  CXMessagePost* post = receiver.WaitForPost();
  ASSERT_NE(post, nullptr);

  std::atomic<bool> churnStop{false};
  std::atomic<int> churnRounds{0};
  TestWorker churn([&] {
    while (!churnStop.load()) {
      // Each round connects a listener for about 1 ms.
      CountingListener passing(kKeys);
      passing.m_pipes.Connect(&relay);
      ::Sleep(1);
      ++churnRounds;
    }  // Closes its pipe while dispatches run on other threads.
  });

  // Each sender sends keys sender * kMaxPerThread + 0, 1, ... for a while.
  const int64_t sendUntil = CXDeadlineAfterMilliseconds(kSendingMilliseconds);
  std::atomic<int> sent[kSenders] = {};
  std::vector<std::unique_ptr<TestWorker>> workers;
  for (int sender = 0; sender < kSenders; ++sender) {
    workers.push_back(std::make_unique<TestWorker>([&, sender] {
      // Stops at 20000 keys or when the sending time is up, whichever comes first. sent records
      // how many keys went out.
      for (int i = 0; i < kMaxPerThread && CXFileTimeNow() < sendUntil; ++i) {
        const int64_t key = int64_t{sender} * kMaxPerThread + i;
        if (sender < kPosters) {
          CXRefPtr<DynamicReferenceCount> payload;
          // Every third post carries a payload, and all payloads must be released by the end.
          if (i % 3 == 0) {
            payload = CXRefPtr<DynamicReferenceCount>::Adopt(new NotingPayload(&livePayloads));
          }
          post->Post(&relay, std::make_unique<CXMessageIntParam>("stress", nullptr, key),
                     std::move(payload), CXTime::Now());
          if (i % 64 == 0) {
            ::Sleep(1);  // Lets the receiver interleave with the posters.
          }
        } else {
          // Sent on this thread, bypassing both the post and the relay's handler.
          CXMessageIntParam message("direct", nullptr, key);
          relay.SendToListeners(message);
        }
        ++sent[sender];
      }
    }));
  }
  for (auto& worker : workers) {
    ASSERT_TRUE(worker->WaitDone());
  }
  int posted = 0;
  // Only posts pass through the relay's handler, so only posters count toward the awaited total.
  for (int sender = 0; sender < kPosters; ++sender) {
    posted += sent[sender].load();
  }
  ASSERT_TRUE(WaitFor([&] { return relay.m_deliveredCount.load() == posted; }));
  // Churn and receiver stop only after every post has been relayed.
  churnStop = true;
  ASSERT_TRUE(churn.WaitDone());
  receiver.Stop();

  EXPECT_GT(churnRounds.load(), 0);
  EXPECT_EQ(relay.m_threadChanges.load(), 1);  // Every post handled on the receiving thread.
  EXPECT_EQ(livePayloads.load(), 0);
  for (int sender = 0; sender < kSenders; ++sender) {
    SCOPED_TRACE(sender);
    EXPECT_GT(sent[sender].load(), 0);
    for (int i = 0; i < kMaxPerThread; ++i) {
      const size_t key = size_t{static_cast<size_t>(sender)} * kMaxPerThread + i;
      // Keys below the sender's count expect one arrival and the rest none. If sender 2 sent
      // 15000, keys 40000 to 54999 expect 1 and 55000 to 59999 expect 0.
      const int expected = i < sent[sender].load() ? 1 : 0;
      // The relay's handler sees posted keys only; direct keys reach the listeners without it.
      ASSERT_EQ(relay.m_received[key].load(), sender < kPosters ? expected : 0) << "key " << key;
      for (CountingListener& listener : stable) {
        ASSERT_EQ(listener.m_counts[key].load(), expected) << "key " << key;
      }
    }
  }
}

}  // namespace
