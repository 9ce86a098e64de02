-- An application database whose project_files table was written by an older
-- release (schema 4): no outline heading columns.
CREATE TABLE schema_version (    schema_name TEXT not null,     version_num INTEGER not null );
INSERT INTO schema_version (schema_name, version_num) VALUES ('SCHEMA_PROJECT_FILES_VERSION', 4);
CREATE TABLE project_files (    id INTEGER PRIMARY KEY AUTOINCREMENT,     name TEXT not null,     full_path TEXT not null,     opened INTEGER not null,     recent INTEGER not null,     editing INTEGER not null,     cursor_position INTEGER not null,     selection_start INTEGER not null,     selection_end INTEGER not null,     scroll_content_y INTEGER not null,     last_opened DATETIME,     last_edited DATETIME,     creation_time DATETIME not null,     last_modified DATETIME not null);
CREATE UNIQUE INDEX IF NOT EXISTS unique_key_project_files     ON project_files(full_path);
INSERT INTO project_files VALUES (3, 'a.md', '/p/a.md', 1, 1, 1, 120, 100, 130, 480, '2025-05-01T10:00:00.000', '2025-05-01T11:00:00.000', '2025-04-01T00:00:00.000', '2025-05-01T11:00:00.000');
INSERT INTO project_files VALUES (8, 'b.md', '/p/sub/b.md', 0, 1, 0, 7, 0, 0, 0, '2025-05-02T10:00:00.000', '2025-05-02T11:00:00.000', '2025-04-02T00:00:00.000', '2025-05-02T11:00:00.000');
