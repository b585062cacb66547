-- The main database of Portora_DUZE, empty. Runs unchanged on SQLite (the file
-- Database/Database.MDB) and on PostgreSQL. Every value is exchanged as text, so the columns
-- are text; names are unquoted so that both databases match them without regard to case.
--
-- RowOrder: the site tables are read back in the order the program wrote them; the writers
-- number the rows 1, 2, ... and the loaders sort by it. Rows added by other software without
-- it come first.

CREATE TABLE SetupTcpip (
    RowOrder INTEGER NOT NULL DEFAULT 0,
    ControllerName TEXT,
    ID TEXT,
    Address TEXT,
    Port TEXT,
    Password TEXT,
    Fire TEXT
);

CREATE TABLE SetupSerial (
    RowOrder INTEGER NOT NULL DEFAULT 0,
    ControllerName TEXT,
    ID TEXT,
    Port TEXT
);

CREATE TABLE Holidays (
    RowOrder INTEGER NOT NULL DEFAULT 0,
    HolidayDate TEXT,
    HolidayName TEXT,
    Used TEXT
);

CREATE TABLE Timezone (
    RowOrder INTEGER NOT NULL DEFAULT 0,
    TimeZoneNo TEXT,
    TimeZoneName TEXT,
    HolSTime1 TEXT,
    HolETime1 TEXT,
    HolSTime2 TEXT,
    HolETime2 TEXT,
    MonSTime TEXT,
    MonETime TEXT,
    TueSTime TEXT,
    TueETime TEXT,
    WedSTime TEXT,
    WedETime TEXT,
    ThuSTime TEXT,
    ThuETime TEXT,
    FriSTime TEXT,
    FriETime TEXT,
    SatSTime TEXT,
    SatETime TEXT
);

-- The users. Password holds a libsodium password hash (or, in older databases, a plain
-- value that the next login replaces). The last six columns belong to the member auto-send.
CREATE TABLE Member (
    UserID TEXT,
    FirstName TEXT,
    MiddleName TEXT,
    LastName TEXT,
    UserClass TEXT,
    UserMode TEXT,
    ID TEXT,
    Password TEXT,
    CardType TEXT,
    CardAttribute TEXT,
    FacilityCode TEXT,
    CardID TEXT,
    TimeZoneNo1 TEXT,
    TimeZoneNo2 TEXT,
    CompanyID TEXT,
    Department TEXT,
    Position TEXT,
    TelOffice TEXT,
    EngagedDay TEXT,
    LatestPromoted TEXT,
    RetiredDay TEXT,
    EMail TEXT,
    License1 TEXT,
    License2 TEXT,
    License3 TEXT,
    Sex TEXT,
    Married TEXT,
    ResidentRegNo TEXT,
    TelHome TEXT,
    MobilePhone TEXT,
    CarName TEXT,
    Photo TEXT,
    ZipCode TEXT,
    Address TEXT,
    TempId TEXT,
    TempIdNumber TEXT,
    CardID2 TEXT,
    rsstate TEXT,
    dataFlag TEXT,
    dbstate TEXT,
    sendyn TEXT,
    srdate TEXT,
    srtime TEXT
);

CREATE INDEX Member_UserID ON Member (UserID);

-- Event history when it is not kept in day files: one row per event.
CREATE TABLE History (
    EventType TEXT,
    EventDate TEXT,
    EventTime TEXT,
    EventPlace TEXT,
    EventName TEXT,
    EventUserID TEXT,
    EventUserName TEXT,
    EventUserDept TEXT,
    EventDoorMode TEXT,
    EventDoorState TEXT,
    EventFunKeyName TEXT,
    EventDesc TEXT
);

-- Readers ask for a day's events in time order.
CREATE INDEX History_EventDay ON History (EventDate, EventTime);

-- Door groups of the member auto-send, maintained by the site.
CREATE TABLE doorgroup (
    dgcode VARCHAR(4),
    dgname VARCHAR(120),
    dgdata VARCHAR(255)
);
