-- The Vendrake database: eight tables. The program never creates tables;
-- vendrake-db makes a new file from this text. Declared types name the kind
-- of every column (VARCHAR(N) text, DATE, TIME, DATETIME, REAL, INTEGER,
-- BOOLEAN). No foreign keys are declared: rows that refer to a deleted case
-- are kept, as the program expects.
CREATE TABLE main (
  GUID VARCHAR(38) PRIMARY KEY,
  Notes VARCHAR(255),
  ClientPayment VARCHAR(255),
  SubjectPayment VARCHAR(255),
  Lawyer VARCHAR(255),
  DatePayment DATE,
  TypePayment VARCHAR(255),
  SummaPayment REAL,
  StatusPayment VARCHAR(255)
);
CREATE INDEX main_lawyer_date ON main (Lawyer, DatePayment);

CREATE TABLE lawyers (
  GUID VARCHAR(38) PRIMARY KEY,
  NameLawyer VARCHAR(255),
  Notes VARCHAR(255),
  DateTimeCreate DATETIME,
  DateTimeEditing DATETIME
);

CREATE TABLE clients (
  GUID VARCHAR(38) PRIMARY KEY,
  DateStop DATE,
  DateTimeCreate DATETIME,
  DateTimeEditing DATETIME,
  NameClient VARCHAR(255),
  Notes VARCHAR(255),
  DateConsult DATE,
  IsClient BOOLEAN
);

CREATE TABLE task (
  TaskDate DATE,
  TaskTime TIME,
  TaskType VARCHAR(255),
  TaskComplite VARCHAR(255),
  GUID VARCHAR(38) PRIMARY KEY,
  Job_fer VARCHAR(38),
  TaskResult VARCHAR(255),
  DateTimeCreate DATETIME,
  DateTimeEditing DATETIME
);
CREATE INDEX task_job ON task (Job_fer);

CREATE TABLE job_ex (
  JudgementName VARCHAR(255),
  JudgementAddress VARCHAR(255),
  NumJob VARCHAR(255),
  NumJobLayer VARCHAR(255),
  Judge VARCHAR(255),
  JudgeRoom VARCHAR(255),
  JudgeFloor VARCHAR(255),
  JudgeAssistant VARCHAR(255),
  JudgeAssistantRoom VARCHAR(255),
  ISK_sposob VARCHAR(255),
  ISK_WhoToSubmit VARCHAR(255),
  ISK_SubmitResult VARCHAR(255),
  "ISK_ taking" DATE,
  Appeal_IS VARCHAR(255),
  Appeal_Who VARCHAR(255),
  Appeal_Result VARCHAR(255),
  Cassation_is VARCHAR(255),
  Cassation_Who VARCHAR(255),
  Cassation_Result VARCHAR(255),
  ExecutiveList VARCHAR(255),
  ExecutiveList_Num VARCHAR(255),
  Agreement_Who VARCHAR(255),
  GUID VARCHAR(38) PRIMARY KEY,
  ID_in_pellomir INTEGER,
  ID_in_tarnquist INTEGER,
  JudgeFone VARCHAR(255),
  JudgeAssistantFone VARCHAR(255),
  ISK_date DATE,
  DateAnnouncement DATE,
  DateAnnouncementEnd DATE,
  ExecutiveList_Date DATE,
  ExecutiveList_DateTaking DATE,
  Agreement DATE,
  Agreement_SubmitDate DATE,
  Agreement_SignatureDate DATE,
  Agreement_Date DATE,
  Agreement_Sum REAL,
  ISK_Core VARCHAR(255),
  ResultCore VARCHAR(255),
  PlaintiffName VARCHAR(255),
  RespondentName VARCHAR(255),
  Spec_Num VARCHAR(255),
  Sud_Fax VARCHAR(255),
  ISK_Summ REAL,
  ISK_Basis VARCHAR(255),
  ISK_GosPoshlina REAL,
  ISK_DateToSud DATE,
  ISK_DateTaking DATE,
  ExecutiveList_result VARCHAR(255),
  ExecutiveList_Pristav VARCHAR(255),
  ExecutiveList_NumProc VARCHAR(255),
  ExecutiveList_NameOrg VARCHAR(255),
  ExecutiveList_DatePut DATE,
  DateTimeCreate DATETIME,
  DateTimeEditing DATETIME
);

CREATE TABLE cliens_ref_jobs (
  GUID VARCHAR(38) PRIMARY KEY,
  ref_job VARCHAR(38),
  ref_cliens VARCHAR(38),
  status VARCHAR(255)
);
CREATE INDEX cliens_ref_jobs_job ON cliens_ref_jobs (ref_job);

CREATE TABLE bills (
  GUID VARCHAR(38) PRIMARY KEY,
  BillEvent VARCHAR(255),
  Notes VARCHAR(255),
  BillDate DATE,
  BillBegin DATE,
  DateTimeCreate DATETIME,
  DateTimeEditing DATETIME,
  BillSumma REAL,
  BillCurrency VARCHAR(255),
  BillSubject VARCHAR(255),
  BillPeriod VARCHAR(255),
  BillStatus VARCHAR(255),
  BillStatusPayment VARCHAR(255),
  Client VARCHAR(255)
);

CREATE TABLE Correspondence (
  autor VARCHAR(255),
  who_reply VARCHAR(255),
  date DATETIME,
  subject VARCHAR(255),
  reply VARCHAR(255),
  date_reply DATE,
  main_id INTEGER,
  GUID VARCHAR(38) PRIMARY KEY
);
