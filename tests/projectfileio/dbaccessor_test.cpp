// Raw access, keys and experiments of the accessor, and the prefix
// iterator.
#include "projectfileio/dbaccessor.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "projectfileio/metadatabatch.h"
#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

using ProjectIO::DBAccessor;
using ProjectIO::DBIterator;
using ProjectIO::MetadataBatch;

// The order of the members matters: m_db is initialised from m_fixture, so the fixture has to be
// declared first, and it is then destroyed after the accessor. m_log also stands before m_db, so
// it exists while the database is created.
class DBAccessorTest : public testing::Test {
 protected:
  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
  DBAccessor m_db = m_fixture.Create();
};

// An accessor without a database answers instead of throwing: reads miss, writes and Pack return
// false, lists are empty and typed reads give the caller's default.
TEST(DBAccessorDefaultTest, HasNoDatabaseAndTheDefaultExperiment) {
  DBAccessor db;
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ("default", db.GetCurrentExperiment());
  // A non-empty start value shows that a failed Get clears its output, so callers cannot keep an
  // older value by passing it in.
  std::string value = "stale";
  EXPECT_FALSE(db.Get("k", value));
  EXPECT_TRUE(value.empty());
  EXPECT_FALSE(db.Put("k", "v"));
  EXPECT_FALSE(db.DeleteExperimentKey("k"));
  EXPECT_FALSE(db.Pack());
  EXPECT_TRUE(db.GetDirectories().empty());
  EXPECT_EQ(7, db.GetExperimentInt("k", 7));
  EXPECT_FALSE(DBIterator(db, "").IsValid());
}

TEST_F(DBAccessorTest, GetAndPutMoveExactBytes) {
  const std::string bytes("\0a\xff", 3);
  // The lengths are spelled out because a std::string built from a bare literal stops at the first
  // nul. The key is 12 bytes: 3 for "key", the nul, and 8 for "with nul".
  ASSERT_TRUE(m_db.Put(std::string("key\0with nul", 12), bytes));
  std::string value;
  ASSERT_TRUE(m_db.Get(std::string("key\0with nul", 12), value));
  EXPECT_EQ(bytes, value);
  value = "stale";
  // Had the key been cut at its nul when stored, this shorter one would find the value.
  EXPECT_FALSE(m_db.Get("key", value));
  EXPECT_TRUE(value.empty());
}

TEST_F(DBAccessorTest, IteratorWalksThePrefixInByteOrder) {
  // Every key is stored as its own value, which lets the loop compare value with key. "p:", "o"
  // and "q::0" lie just outside the prefix, on both sides of it.
  for (const char* key : {"p::2", "p::10", "p::1", "q::0", "p:", "o"}) m_db.Put(key, key);
  m_db.Put("p::3", "");
  std::vector<std::string> keys;
  for (DBIterator it(m_db, "p::"); it.IsValid(); it.Next()) {
    // The key is recorded before the test for an empty value, so "p::3" still counts as visited.
    keys.push_back(it.GetKey());
    if (it.IsValueEmpty()) continue;
    NQ::FileHandle value = it.GetValueAsFile();
    EXPECT_TRUE(value.GetPath().empty());
    EXPECT_EQ(0u, value.Tell());
    EXPECT_EQ(keys.back(), std::string(value.GetPointerConst(), value.GetSize()));
  }
  // Byte order is not numeric order: "p::10" sorts before "p::2" because '1' is less than '2'.
  EXPECT_EQ((std::vector<std::string>{"p::1", "p::10", "p::2", "p::3"}), keys);
  EXPECT_FALSE(DBIterator(m_db, "zz").IsValid());
}

TEST_F(DBAccessorTest, ExperimentKeysAndDeletion) {
  std::string key;
  ASSERT_TRUE(m_db.MakeExperimentKey("meshTransform::a", key));
  EXPECT_EQ("default::meshTransform::a", key);
  for (const char* name : {"m::1", "m::2", "n::1"}) m_db.PutExperimentInt(name, 1);
  // Put takes the full key, so this writes into another experiment. The prefix deletion below must
  // reach "default::m::" and leave "other::m::1".
  m_db.Put("other::m::1", "kept");

  EXPECT_TRUE(m_db.DeleteExperimentKey("n::1"));
  // Deleting a key that does not exist counts as success.
  EXPECT_TRUE(m_db.DeleteExperimentKey("missing"));
  EXPECT_TRUE(m_db.DeleteExperimentKeysWithPrefix("m::"));
  std::string value;
  for (const char* gone : {"default::m::1", "default::m::2", "default::n::1"}) {
    EXPECT_FALSE(m_db.Get(gone, value)) << gone;
  }
  EXPECT_TRUE(m_db.Get("other::m::1", value));
  m_db.Compact();
  EXPECT_TRUE(m_db.Get("other::m::1", value));
}

// A batch's writes, its copies' too, reach the database at the commit, in
// their order; reads meanwhile see it as it was, and a copy that outlives
// the batch writes directly again.
TEST_F(DBAccessorTest, ABatchIsWrittenInItsOrderAtItsCommit) {
  for (const char* name : {"m::1", "m::2"}) m_db.PutExperimentInt(name, 1);
  m_db.BeginBatch();
  EXPECT_TRUE(m_db.DeleteExperimentKeysWithPrefix("m::"));
  // This write follows the deletion of its own prefix, so the final value 7 proves the order: were
  // the deletion applied last, the key would be gone.
  m_db.PutExperimentInt("m::1", 7);
  // Copies share the open batch, so the write through the copy is held back along with those of
  // m_db.
  DBAccessor copy = m_db;
  EXPECT_TRUE(copy.Put("b", "from the copy"));
  // Delete wants the full key, experiment included, unlike PutExperimentInt, which adds it.
  EXPECT_TRUE(m_db.Delete("default::m::2"));
  std::string value;
  EXPECT_FALSE(m_db.Get("b", value));
  // Still the value from before the batch, although two deletions of this key are already queued.
  EXPECT_EQ(m_db.GetExperimentInt("m::2", 0), 1);
  EXPECT_TRUE(m_db.CommitBatch());
  EXPECT_EQ(m_db.GetExperimentInt("m::1", 0), 7);
  EXPECT_FALSE(m_db.Get("default::m::2", value));
  EXPECT_TRUE(m_db.Get("b", value));
  EXPECT_TRUE(copy.Put("c", "later"));
  EXPECT_TRUE(m_db.Get("c", value));
  EXPECT_TRUE(m_db.CommitBatch()) << "no batch is open: nothing to write";
}

// An import that throws half way must neither store its first half nor
// leave the accessor collecting, so that later writes are stored.
TEST_F(DBAccessorTest, ABatchThatLeavesItsScopeUncommittedWritesNothing) {
  m_db.Put("kept", "old");
  EXPECT_THROW(
      {
        MetadataBatch batch(m_db);
        m_db.Put("kept", "half an import");
        DBAccessor copy = m_db;
        copy.Put("other", "half an import");
        throw std::runtime_error("the import failed");
      },
      std::runtime_error);
  std::string value;
  EXPECT_TRUE(m_db.Get("kept", value));
  EXPECT_EQ("old", value);
  EXPECT_FALSE(m_db.Get("other", value));
  EXPECT_TRUE(m_db.Put("later", "stored"));
  EXPECT_TRUE(m_db.Get("later", value)) << "the accessor still collects into the dropped batch";
}

TEST_F(DBAccessorTest, AnInnerBatchLeftUncommittedDropsTheOuterOne) {
  MetadataBatch outer(m_db);
  m_db.Put("a", "outer");
  {
    // The inner batch is opened through a copy, to show that nesting follows the shared batch and
    // not the accessor object.
    DBAccessor copy = m_db;
    MetadataBatch inner(copy);
    copy.Put("b", "inner");
  }
  // Written after the inner batch was abandoned but while the outer one is open, so it shares the
  // fate of the group and is neither stored directly nor kept.
  m_db.Put("c", "outer, after");
  EXPECT_FALSE(outer.Commit()) << "part of the group was abandoned: none of it may be stored";
  std::string value;
  for (const char* key : {"a", "b", "c"}) EXPECT_FALSE(m_db.Get(key, value)) << key;
  EXPECT_FALSE(outer.Commit()) << "a batch commits once";
  EXPECT_TRUE(m_db.Put("d", "direct"));
  EXPECT_TRUE(m_db.Get("d", value));

  // A fresh batch must work after a dropped one. Here the inner batch commits, which stores
  // nothing by itself but leaves the outer commit able to succeed.
  MetadataBatch again(m_db);
  {
    MetadataBatch inner(m_db);
    m_db.Put("e", "inner");
    EXPECT_TRUE(inner.Commit());
  }
  EXPECT_TRUE(again.Commit());
  EXPECT_TRUE(m_db.Get("e", value)) << "a committed inner batch is the outer one's to write";
}

TEST_F(DBAccessorTest, KeysOf1024BytesAreRefusedNotCut) {
  // "default::" takes 9 bytes, so the name is 1014 bytes long and the full key 1023, the longest
  // allowed. One more character makes 1024, which is refused.
  const std::string fits(1023 - std::string("default::").size(), 'k');
  const std::string tooLong = fits + "k";
  std::string key;
  EXPECT_TRUE(m_db.MakeExperimentKey(fits, key));
  EXPECT_EQ(1023u, key.size());
  EXPECT_FALSE(m_db.MakeExperimentKey(tooLong, key));
  EXPECT_TRUE(m_log.Contains("keys must stay under 1024 bytes"));

  m_db.PutExperimentInt(tooLong, 5);
  // The default alone does not prove that nothing was written, since the read refuses the same
  // key. The raw Get of the first 1023 bytes below settles that.
  EXPECT_EQ(-1, m_db.GetExperimentInt(tooLong, -1));
  EXPECT_FALSE(m_db.DeleteExperimentKey(tooLong));
  // Nothing was stored under the cut key either.
  std::string value;
  EXPECT_FALSE(m_db.Get(("default::" + tooLong).substr(0, 1023), value));
}

TEST_F(DBAccessorTest, ExperimentsAreCreatedListedAndMadeCurrent) {
  EXPECT_TRUE(m_db.CreateDirectory("b"));
  EXPECT_TRUE(m_db.CreateDirectory("a"));
  // Creating an experiment again succeeds and does not list it twice. "default" is listed without
  // having been created here, and the names come back sorted.
  EXPECT_TRUE(m_db.CreateDirectory("a"));
  EXPECT_EQ((std::vector<std::string>{"a", "b", "default"}), m_db.GetDirectories());
  EXPECT_TRUE(m_db.DoesDirectoryExist("a"));
  EXPECT_FALSE(m_db.DoesDirectoryExist("c"));

  // Taken before the switch: the current experiment is shared between copies, so the copy's keys
  // move to "a::" as well.
  DBAccessor copy = m_db;
  EXPECT_FALSE(m_db.SetCurrentExperiment("c"));
  EXPECT_TRUE(m_log.Contains("Experiment \"c\" does not exist"));
  ASSERT_TRUE(m_db.SetCurrentExperiment("a"));
  EXPECT_EQ("a", copy.GetCurrentExperiment());
  EXPECT_EQ("a", m_db.ReadCurrentExperiment());
  std::string key;
  copy.MakeExperimentKey("x", key);
  EXPECT_EQ("a::x", key);
}

TEST_F(DBAccessorTest, CurrentExperimentSurvivesReopening) {
  m_db.CreateDirectory("second");
  m_db.SetCurrentExperiment("second");
  // Lets go of the accessor first, so that the name has to come from the database and not from
  // state shared with a living copy.
  m_db = DBAccessor();
  EXPECT_EQ("second", m_fixture.Open().GetCurrentExperiment());
}

TEST_F(DBAccessorTest, ExperimentNamesMustBePlainFolderNames) {
  // The last name needs its explicit length, or the literal would end at the nul and pass as "a".
  for (const std::string& name : {std::string("../x"), std::string("a/b"), std::string("a\\b"),
                                  std::string(".."), std::string("."), std::string(),
                                  std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(DBAccessor::IsValidExperimentName(name));
    EXPECT_FALSE(m_db.CreateDirectory(name));
    EXPECT_FALSE(m_db.SetCurrentExperiment(name));
  }
  EXPECT_TRUE(m_log.Contains("\"../x\" cannot be an experiment name"));
  EXPECT_EQ(std::vector<std::string>{"default"}, m_db.GetDirectories());
  // Dots are refused only where they make up the whole name "." or "..", not as the start of a
  // longer one.
  EXPECT_TRUE(DBAccessor::IsValidExperimentName("..x"));
  EXPECT_TRUE(DBAccessor::IsValidExperimentName("run 2"));
}

}  // namespace

namespace {

// A pack from elsewhere may name experiments that would leave the project's
// folder once used as file names.
TEST_F(DBAccessorTest, StoredNamesThatAreNotPlainFolderNamesAreNotUsed) {
  // Writes the stored name directly, past the check in SetCurrentExperiment; the "::dirs::" keys
  // likewise go round CreateDirectory. Names are therefore checked again when they are read.
  m_db.PutRecord("currentExp", std::string("../outside"));
  m_db.Put("::dirs::../outside", "x");
  m_db.Put("::dirs::a/b", "x");
  EXPECT_EQ("default", m_db.ReadCurrentExperiment());
  EXPECT_EQ(std::vector<std::string>{"default"}, m_db.GetDirectories());
  EXPECT_FALSE(m_db.DoesDirectoryExist("../outside"));
  EXPECT_TRUE(m_log.Contains("\"../outside\" is not a plain folder name"));
  m_db = DBAccessor();
  EXPECT_EQ("default", m_fixture.Open().GetCurrentExperiment());
}

TEST_F(DBAccessorTest, UnreadableCurrentExperimentOpensWithTheDefault) {
  // The length says 5 but only the 2 bytes "ab" follow, so reading the string fails. Opening must
  // survive that and fall back to "default" instead of passing on the error.
  m_db.Put("currentExp", std::string("\x05\0\0\0ab", 6));
  m_db = DBAccessor();
  DBAccessor reopened = m_fixture.Open();
  ASSERT_TRUE(reopened.IsOpen());
  EXPECT_EQ("default", reopened.GetCurrentExperiment());
  EXPECT_TRUE(m_log.Contains("The stored current experiment does not read"));
}

}  // namespace
