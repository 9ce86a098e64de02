-- An application database whose full-text table was written by an older
-- release (schema 2, an FTS4 table with other columns).
CREATE TABLE schema_version (    schema_name TEXT not null,     version_num INTEGER not null );
INSERT INTO schema_version (schema_name, version_num) VALUES ('SCHEMA_PROJECT_FILES_FTS_VERSION', 2);
CREATE VIRTUAL TABLE project_files_fts USING fts4 (project_id, relative_path, file_content);
INSERT INTO project_files_fts VALUES (1, 'notes/a.md', 'old indexed text');
INSERT INTO project_files_fts VALUES (1, 'notes/b.md', 'more old text');
