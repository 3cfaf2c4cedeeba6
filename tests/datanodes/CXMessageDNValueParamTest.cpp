// CXMessageDNValueParamTest.cpp - a message whose parameters are a folder.
#include "datanodes/CXMessageDNValueParam.h"

#include "DataNodesTestSupport.h"
#include "datanodes/DNTranslator.h"

#include <gtest/gtest.h>

namespace {

// Keeps the parameters of the last message it handled.
class KeepingListener : public CXMessageTarget {
 public:
  ~KeepingListener() override { m_pipes.CloseAll(); }
  int32_t HandleMessage(CXMessage& message) override {
    if (auto* withParameters = dynamic_cast<CXMessageDNValueParam*>(&message)) {
      m_kept = withParameters->GetParametersRef();
    }
    return 0;
  }

  CXMessagePipeList m_pipes{this};
  DNValueRef m_kept;
};

// A listener may keep the folder after the message is gone.
TEST(CXMessageDNValueParam, ListenersMayKeepTheParameters) {
  InitialiseDNTranslators();
  CXMessageTarget source;
  KeepingListener listener;
  listener.m_pipes.Connect(&source);
  {
    CXMessageDNValueParam message("UITest::changed", &source);
    EXPECT_EQ(message.GetParameters().GetKind(), kDNKindFolder);
    message.GetParameters().SetChildData(Text("row"), DNData::FromInt(4));
    source.SendToListeners(message);
  }
  EXPECT_EQ(listener.m_kept->FindChild(Text("row"))->GetValue()->GetInt(-1), 4);
}

}  // namespace
