// CXGlobal.h - statically allocated holders of lazily made singletons.
//
// Each holder registers itself during static initialisation; framework start-up
// makes every held object in one pass (InitAll) and shut-down deletes them in
// one pass (DeinitAll). Threads: the main thread only, and only during static
// initialisation, start-up, shut-down and static destruction.
#pragma once

#include <tuple>
#include <utility>

class CXGlobalBase {
 public:
  CXGlobalBase();  // Registers the holder.
  virtual ~CXGlobalBase();

  CXGlobalBase(const CXGlobalBase&) = delete;
  CXGlobalBase& operator=(const CXGlobalBase&) = delete;

  virtual void Init() = 0;
  virtual void Deinit() = 0;

  // Removes the holder; the registry is freed with its last member.
  void Unregister();

  // Each walks the holders in ascending address order, at most once per
  // start-up: InitAll does nothing when it has run since the last DeinitAll,
  // DeinitAll nothing when InitAll has not run.
  static void InitAll();
  static void DeinitAll();
};

// Define holders only as static objects: a holder made after InitAll has no
// object until the next InitAll, which never comes.
//
//   CXGlobal<UIElementFactory, const char*> g_trayFactory("CXTray");
template <class T, class... Args>
class CXGlobal : public CXGlobalBase {
 public:
  // The arguments T is made with, kept until Init.
  explicit CXGlobal(Args... arguments) : m_arguments(std::move(arguments)...) {}

  // Static destruction comes after shut-down's DeinitAll, so no object is
  // left to delete here.
  ~CXGlobal() override = default;

  void Init() override {
    m_object =
        std::apply([](const Args&... arguments) { return new T(arguments...); }, m_arguments);
  }
  void Deinit() override {
    delete m_object;
    m_object = nullptr;
  }

  // Null before InitAll and after DeinitAll.
  T* Get() const { return m_object; }

 private:
  T* m_object = nullptr;
  std::tuple<Args...> m_arguments;
};
