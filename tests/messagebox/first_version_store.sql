-- The store as the first version of the message box made it (its one step,
-- verbatim): the files of its users have exactly these tables and indexes.
CREATE TABLE IDGenerator (
  id INTEGER PRIMARY KEY,
  currentID INTEGER NOT NULL
);
CREATE TABLE MemoFolder (
  id INTEGER PRIMARY KEY,
  folderName TEXT NOT NULL,
  sn TEXT NOT NULL UNIQUE
);
CREATE TABLE ChatFolder (
  id INTEGER PRIMARY KEY,
  folderName TEXT NOT NULL,
  sn TEXT NOT NULL UNIQUE
);
CREATE TABLE MemoContext (
  id INTEGER PRIMARY KEY,
  mid TEXT NOT NULL UNIQUE,
  uuid TEXT,
  msgType TEXT,
  unread INTEGER NOT NULL DEFAULT 0,
  subject TEXT,
  suser TEXT,
  suserID TEXT,
  ruser TEXT,
  ruserID TEXT,
  date INTEGER,
  size NUMERIC,
  memoFolder INTEGER REFERENCES MemoFolder(id) ON DELETE CASCADE,
  bodyData TEXT
);
CREATE INDEX MemoContextByFolder ON MemoContext(memoFolder, date);
CREATE INDEX MemoContextByUUID ON MemoContext(uuid) WHERE uuid IS NOT NULL;
CREATE INDEX MemoContextUnread ON MemoContext(unread) WHERE unread != 0;
CREATE TABLE ChatContext (
  id INTEGER PRIMARY KEY,
  mid TEXT NOT NULL UNIQUE,
  chatUser TEXT,
  chatUserID TEXT,
  date INTEGER,
  size NUMERIC,
  chatFolder INTEGER REFERENCES ChatFolder(id) ON DELETE CASCADE,
  title TEXT GENERATED ALWAYS AS (substr(rtrim(CASE WHEN instr(bodyData, char(10)) = 0 THEN bodyData ELSE CASE WHEN instr(substr(bodyData, instr(bodyData, char(10)) + 1), char(10)) = 0 THEN substr(bodyData, instr(bodyData, char(10)) + 1) ELSE substr(substr(bodyData, instr(bodyData, char(10)) + 1), 1, instr(substr(bodyData, instr(bodyData, char(10)) + 1), char(10)) - 1) END END, char(13)), 1, 256)) STORED,
  bodyData TEXT
);
CREATE INDEX ChatContextByFolder ON ChatContext(chatFolder, date);
CREATE VIRTUAL TABLE ChatBodyIndex USING fts5(
  bodyData, content='ChatContext', content_rowid='id', tokenize='trigram case_sensitive 1'
);
CREATE TRIGGER ChatBodyIndexInsert AFTER INSERT ON ChatContext BEGIN
  INSERT INTO ChatBodyIndex(rowid, bodyData) VALUES (new.id, new.bodyData);
END;
CREATE TRIGGER ChatBodyIndexDelete AFTER DELETE ON ChatContext BEGIN
  INSERT INTO ChatBodyIndex(ChatBodyIndex, rowid, bodyData) VALUES ('delete', old.id, old.bodyData);
END;
CREATE TRIGGER ChatBodyIndexUpdate AFTER UPDATE OF bodyData ON ChatContext BEGIN
  INSERT INTO ChatBodyIndex(ChatBodyIndex, rowid, bodyData) VALUES ('delete', old.id, old.bodyData);
  INSERT INTO ChatBodyIndex(rowid, bodyData) VALUES (new.id, new.bodyData);
END;
INSERT INTO IDGenerator(currentID) VALUES (3);
INSERT INTO MemoFolder(folderName, sn) VALUES ('inbox', '000000000000000');
INSERT INTO MemoFolder(folderName, sn) VALUES ('outbox', '000000000000001');
INSERT INTO ChatFolder(folderName, sn) VALUES ('chatbox', '000000000000002');
PRAGMA user_version = 1;
