-- An application database whose projects table was written by an older
-- release (schema 7): no site_version and no open_after_publish column.
CREATE TABLE schema_version (    schema_name TEXT not null,     version_num INTEGER not null );
INSERT INTO schema_version (schema_name, version_num) VALUES ('SCHEMA_PROJECTS_VERSION', 7);
CREATE TABLE projects (    id INTEGER PRIMARY KEY AUTOINCREMENT,     name TEXT not null,     full_path TEXT not null,     opened INTEGER not null,     recent INTEGER not null,     site_output_path TEXT,     clean_output_on_export_site INTEGER not null,     files_to_keep_on_export_site TEXT,     open_after_export_site INTEGER not null,     pdf_output_path TEXT,     merge_to_single_pdf INTEGER not null,     open_after_export_pdf INTEGER not null,     subdomain TEXT,     custom_domain TEXT,     creation_time DATETIME not null,     last_modified DATETIME not null);
CREATE UNIQUE INDEX IF NOT EXISTS unique_key_projects     ON projects(full_path);
INSERT INTO projects VALUES (5, 'Novel', '/home/u/Novel', 1, 1, '/out/novel', 1, 'CNAME', 0, NULL, 1, 0, 'novel', NULL, '2025-01-02T03:04:05.006', '2025-02-03T04:05:06.007');
INSERT INTO projects VALUES (9, 'Blog', '/home/u/Blog', 0, 1, NULL, 0, NULL, 1, '/pdf/blog', 0, 1, NULL, 'blog.example.org', '2025-03-01T00:00:00.000', '2025-03-02T00:00:00.000');
INSERT INTO projects VALUES (12, 'Old', '/home/u/Old', 0, 0, NULL, 0, NULL, 1, NULL, 0, 1, NULL, NULL, '2024-01-01T00:00:00.000', '2024-01-01T00:00:00.000');
