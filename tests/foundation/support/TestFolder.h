// TestFolder.h - a uniquely named temporary folder for one test case.
//
// Every test case runs as its own Wine process, in parallel with others, so
// a test that writes files works inside one of these. The folder and all it
// holds are removed when the object is destroyed.
#pragma once

#include <string>

class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // The folder's path in UTF-8 with '\' separators and no trailing separator.
  const std::string& Path() const { return m_path; }
  // Path() + '\' + name.
  std::string PathOf(const std::string& name) const;

 private:
  std::string m_path;
};

// Recursively deletes a folder given in UTF-8; missing folders are fine.
void RemoveFolderTree(const std::string& path);
