// The tests' reader of ground-motion database AT2 files: four header lines (the fourth gives NPTS
// and DT), then the samples. Used by the kernel suite and by the installed package's C++ test.
#ifndef VIBREK_TESTS_KERNEL_AT2_READER_H_
#define VIBREK_TESTS_KERNEL_AT2_READER_H_

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vibrek_test {

// The samples of the file at path, its sample interval in *dt; a failure when the count of
// samples is not the header's NPTS.
inline std::vector<float> ReadAt2(const std::string& path, float* dt) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(in, line);
  std::getline(in, line);  // NPTS=  2000, DT=   0.020 SEC
  int npts = 0;
  *dt = 0.0f;
  std::sscanf(line.c_str(), " NPTS= %d, DT= %f", &npts, dt);
  std::vector<float> values;
  float value;
  while (in >> value) values.push_back(value);
  EXPECT_EQ(static_cast<int>(values.size()), npts) << path;
  return values;
}

}  // namespace vibrek_test

#endif  // VIBREK_TESTS_KERNEL_AT2_READER_H_
