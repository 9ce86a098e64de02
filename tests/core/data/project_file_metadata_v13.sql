-- A project database whose file_metadata table was written by an older
-- release (schema 13): absolute paths, no mindmap_main_topic column, ids not
-- in insertion order, and one item stored twice (absolute and relative).
-- @PROJECT@ stands for the project folder and is replaced by the test.
CREATE TABLE schema_version (    schema_name TEXT not null,     version_num INTEGER not null );
INSERT INTO schema_version (schema_name, version_num) VALUES ('SCHEMA_FILE_METADATA_VERSION', 13);
CREATE TABLE file_metadata (    id INTEGER PRIMARY KEY AUTOINCREMENT,     full_path TEXT not null,     dir_path TEXT not null,     file_name TEXT not null,     position_id INTEGER not null,     is_draft INTEGER not null,     is_unlisted INTEGER not null,     author_name TEXT,     author_avatar TEXT,     cover_image_url TEXT,     cover_image_desc TEXT,     content_template TEXT,     directory_template TEXT,     preview_style TEXT,     mindmap_theme TEXT,     mindmap_layout TEXT,     creation_time DATETIME not null,     last_modified DATETIME not null);
CREATE UNIQUE INDEX IF NOT EXISTS unique_key_file_metadata__fullpath     ON file_metadata(full_path);
INSERT INTO file_metadata VALUES (7, '@PROJECT@/notes/a.md', '@PROJECT@/notes', 'a.md', 2, 1, 0, 'Ann', NULL, 'img/cover.png', 'A cover', 'content_template_1.html', NULL, 'github', 'dark', 'tree', '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO file_metadata VALUES (1, '@PROJECT@/a.md', '@PROJECT@', 'a.md', 1, 0, 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO file_metadata VALUES (2, '@PROJECT@/notes', '@PROJECT@', 'notes', 3, 0, 0, NULL, NULL, NULL, NULL, NULL, 'directory_template_1.html', NULL, NULL, NULL, '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO file_metadata VALUES (4, '/elsewhere/x.md', '/elsewhere', 'x.md', 0, 1, 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO file_metadata VALUES (9, 'notes/a.md', 'notes', 'a.md', 5, 0, 0, 'Later copy', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
