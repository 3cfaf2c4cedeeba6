// CXOSSoupDragObjects.h - the OLE objects behind a drag this program starts: a data object
// offering one CF_TEXT block, and the drop source that ends the drag.
//
// Ownership: reference-counted; each starts at 1, the creator's reference, and deletes
// itself when the count reaches 0. The interface is inherited privately (OLE interfaces have
// no virtual destructor): callers reach it through GetInterface.
// Threads: the GUI thread (OLE's apartment).
#pragma once

#include <windows.h>
#include <ole2.h>

class CXOSSoupDrag_IDataObject : private IDataObject {
 public:
  CXOSSoupDrag_IDataObject() = default;
  IDataObject* GetInterface() { return this; }
  CXOSSoupDrag_IDataObject(const CXOSSoupDrag_IDataObject&) = delete;
  CXOSSoupDrag_IDataObject& operator=(const CXOSSoupDrag_IDataObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // A copy of the stored block in a global medium the caller releases.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  // CF_TEXT, lindex -1, TYMED_HGLOBAL, with a block stored: S_OK; else the first failing
  // test's answer.
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  // Stores a copy of the medium's block (the previous one is freed); releases the medium
  // when asked to.
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  // OLE_S_USEREG: the system enumerates from the registry.
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format,
                                    DWORD flags,
                                    IAdviseSink* sink,
                                    DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advise) override;

 private:
  virtual ~CXOSSoupDrag_IDataObject();  // Only the last Release deletes.
  HRESULT CheckFormat(const FORMATETC* format) const;

  LONG m_count = 1;
  HGLOBAL m_block = nullptr;  // Owned copy of the CF_TEXT bytes, or null.
};

class CXOSSoupDrag_IDragSource : private IDropSource {
 public:
  CXOSSoupDrag_IDragSource() = default;
  IDropSource* GetInterface() { return this; }
  CXOSSoupDrag_IDragSource(const CXOSSoupDrag_IDragSource&) = delete;
  CXOSSoupDrag_IDragSource& operator=(const CXOSSoupDrag_IDragSource&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // Escape cancels; a released left button drops.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

 private:
  virtual ~CXOSSoupDrag_IDragSource() = default;

  LONG m_count = 1;
};
