#pragma once
// A test suite with one temporary folder of fixtures, made once for all its tests.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace ptest {

template <class Suite> class FixtureSuite : public ::testing::Test {
protected:
    static void MakeDir() { dir_ = new QTemporaryDir(); }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Dir() { return dir_->path().toStdString(); }
    static std::string Path(const std::string& name) { return Dir() + "/" + name; }
    static inline QTemporaryDir* dir_ = nullptr;
};

} // namespace ptest
