// DNChangeMessageTest.cpp - which change messages go out, from whom, and when.
#include "datanodes/DNChangeMessage.h"

#include "DataNodesTestSupport.h"
#include "datanodes/DNMemoryDataValue.h"
#include "datanodes/DNMemoryValue.h"
#include "datanodes/DNTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CXMessageTarget* AsTarget(DNValue* value) {
  return value;
}
CXMessageTarget* AsTarget(DNIterator* iterator) {
  return iterator;
}

// "DNValue::addChild" goes out once the new child is in place, only when a child was made.
TEST(DNChangeMessage, AddChildFollowsEveryNewChild) {
  InitialiseDNTranslators();
  DNValueRef folder = DNMemoryValue::Create();
  RecordingListener listener;
  listener.Follow(folder.Get());

  const DNIteratorRef appended = folder->AppendChild();
  ASSERT_EQ(listener.m_seen.size(), 1u);
  EXPECT_EQ(listener.m_seen[0].name, "DNValue::addChild");
  EXPECT_EQ(listener.m_seen[0].sender, AsTarget(folder.Get()));
  EXPECT_EQ(listener.m_seen[0].childCount, 1u);
  EXPECT_TRUE(appended->IsSamePlace(*listener.m_seen[0].iterator));

  // Made by FindOrCreateChild: the key is there, the value not yet.
  folder->FindOrCreateChild(Text("made"));
  folder->FindOrCreateChild(Text("made"));
  // Made by SetChild: key and value are both in place already.
  folder->SetChild(Text("set"), DNMemoryDataValue::Create(DNData::FromInt(5)));
  folder->SetChild(Text("set"), DNMemoryDataValue::Create(DNData::FromInt(6)));
  folder->SetChildData(Text("data"), DNData::FromInt(7));

  ASSERT_EQ(listener.m_seen.size(), 4u);
  const struct {
    const char* key;
    const char* value;
    uint32_t childCount;
  } kExpected[] = {{"made", "<none>", 2}, {"set", "5", 3}, {"data", "7", 4}};
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    const SeenMessage& seen = listener.m_seen[i + 1];
    SCOPED_TRACE(kExpected[i].key);
    EXPECT_EQ(seen.name, "DNValue::addChild");
    EXPECT_EQ(seen.key, kExpected[i].key);
    EXPECT_EQ(seen.value, kExpected[i].value);
    EXPECT_EQ(seen.childCount, kExpected[i].childCount);
  }
}

// "DNValue::removeChild" goes out while the child is still there to be read.
TEST(DNChangeMessage, RemoveChildPrecedesTheRemoval) {
  InitialiseDNTranslators();
  DNValueRef folder = DNMemoryValue::Create();
  folder->SetChildData(Text("a"), DNData::FromInt(1));
  folder->SetChildData(Text("b"), DNData::FromInt(2));
  RecordingListener listener;
  listener.Follow(folder.Get());
  folder->RemoveChildAt(folder->FindChild(Text("b")));
  folder->RemoveChildAt(DNIterator::GetNull());  // Refused: nothing is sent.
  ASSERT_EQ(listener.m_seen.size(), 1u);
  const SeenMessage& seen = listener.m_seen[0];
  EXPECT_EQ(seen.name, "DNValue::removeChild");
  EXPECT_EQ(seen.sender, AsTarget(folder.Get()));
  EXPECT_EQ(seen.key, "b");
  EXPECT_EQ(seen.value, "2");
  EXPECT_EQ(seen.childCount, 2u);
  EXPECT_EQ(folder->GetChildCount(), 1u);
}

// A changed value or key is told by every iterator on that child, each as its own sender;
// iterators elsewhere and the folder's listeners hear nothing.
TEST(DNChangeMessage, IteratorsOnTheChangedChildAllTell) {
  InitialiseDNTranslators();
  DNValueRef folder = DNMemoryValue::Create();
  folder->SetChildData(Text("a"), DNData::FromInt(1));
  folder->SetChildData(Text("b"), DNData::FromInt(2));
  DNIteratorRef changer = folder->FindChild(Text("b"));
  DNIteratorRef sameChild = folder->GetChildAtIndex(1);
  DNIteratorRef otherChild = folder->GetChildAtIndex(0);
  RecordingListener folderListener;
  RecordingListener listener;
  folderListener.Follow(folder.Get());
  listener.Follow(changer.Get());
  listener.Follow(sameChild.Get());
  listener.Follow(otherChild.Get());

  changer->SetData(DNData::FromInt(20));
  ASSERT_EQ(listener.m_seen.size(), 2u);
  std::vector<CXMessageTarget*> senders;
  for (const SeenMessage& seen : listener.m_seen) {
    EXPECT_EQ(seen.name, "DNIterator::valueChanged");
    EXPECT_EQ(seen.value, "20");  // Sent after the new value is stored.
    EXPECT_EQ(seen.sender, AsTarget(seen.iterator));
    senders.push_back(seen.sender);
  }
  EXPECT_NE(senders[0], senders[1]);
  for (CXMessageTarget* sender : senders) {
    EXPECT_TRUE(sender == AsTarget(changer.Get()) || sender == AsTarget(sameChild.Get()));
  }

  listener.m_seen.clear();
  sameChild->SetKeyData(Text("renamed"));
  ASSERT_EQ(listener.m_seen.size(), 2u);
  EXPECT_EQ(listener.m_seen[0].name, "DNIterator::keyChanged");
  EXPECT_EQ(listener.m_seen[0].key, "renamed");

  // Storing the object already there changes nothing and tells nobody.
  listener.m_seen.clear();
  changer->SetValue(changer->GetValue());
  changer->SetKey(changer->GetKey());
  EXPECT_TRUE(listener.m_seen.empty());

  // SetChild on an existing key reaches the iterators, not the folder.
  folder->SetChildData(Text("renamed"), DNData::FromInt(30));
  EXPECT_EQ(listener.m_seen.size(), 2u);
  EXPECT_TRUE(folderListener.m_seen.empty());
}

TEST(DNChangeMessage, CreatingAFolderValueTellsTheIterators) {
  DNValueRef folder = DNMemoryValue::Create();
  DNIteratorRef child = folder->AppendChild();
  RecordingListener listener;
  listener.Follow(child.Get());
  const DNValueRef made = child->GetValueOrCreateFolder();
  EXPECT_EQ(made->GetKind(), kDNKindFolder);
  ASSERT_EQ(listener.m_seen.size(), 1u);
  EXPECT_EQ(listener.m_seen[0].name, "DNIterator::valueChanged");
  child->GetValueOrCreateFolder();  // Present now: nothing new.
  EXPECT_EQ(listener.m_seen.size(), 1u);
}

// A listener may move the changing iterator off its folder and drop the folder's last
// reference meanwhile: the send finishes without touching a freed folder.
TEST(DNChangeMessage, ListenerMayDropTheFolder) {
  InitialiseDNTranslators();
  DNValueRef folder = DNMemoryValue::Create();
  folder->SetChildData(Text("a"), DNData::FromInt(1));
  DNIteratorRef changer = folder->Begin();
  RecordingListener listener;
  listener.Follow(changer.Get());
  listener.m_action = [&](const SeenMessage& /*seen*/) {
    folder.Reset();
    changer->Next();
  };
  changer->SetData(DNData::FromInt(2));
  EXPECT_EQ(listener.m_seen.size(), 1u);
  EXPECT_EQ(listener.m_seen[0].value, "2");
  EXPECT_TRUE(changer->IsAtEnd());
}

TEST(DNChangeMessage, MessagesCarryTheirNames) {
  const struct {
    const CXString& constant;
    const char* text;
  } kNames[] = {
      {kDNValueAddChild, "DNValue::addChild"},
      {kDNValueRemoveChild, "DNValue::removeChild"},
      {kDNValueValueChanged, "DNValue::valueChanged"},
      {kDNValueReleaseValue, "DNValue::releaseValue"},
      {kDNIteratorKeyChanged, "DNIterator::keyChanged"},
      {kDNIteratorValueChanged, "DNIterator::valueChanged"},
  };
  for (const auto& row : kNames) {
    EXPECT_EQ(ToStd(row.constant), row.text);
  }
}

}  // namespace
