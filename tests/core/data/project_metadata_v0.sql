-- A project database with a project_metadata table but no version row (an
-- older release that did not version the table), holding one name twice.
CREATE TABLE schema_version (    schema_name TEXT not null,     version_num INTEGER not null );
CREATE TABLE project_metadata (    id INTEGER PRIMARY KEY AUTOINCREMENT,     data_name TEXT,     data_json TEXT,     creation_time DATETIME,     last_modified DATETIME);
INSERT INTO project_metadata VALUES (3, '__projectDisplayName__', 'My Novel', '2024-01-01T10:00:00.000', '2024-01-01T10:00:00.000');
INSERT INTO project_metadata VALUES (5, 'defaultAuthorAvatar', '{"dataScope":"projectMetadata","dataType":"image","dataValue":"img/me.png"}', '2024-01-01T10:00:00.000', '2024-01-01T10:00:00.000');
INSERT INTO project_metadata VALUES (6, '__globalContentTemplate__', 'content_template_1.html', '2024-01-01T10:00:00.000', '2024-01-01T10:00:00.000');
INSERT INTO project_metadata VALUES (8, '__projectDisplayName__', 'My Second Novel', '2024-01-01T10:00:00.000', '2024-01-01T10:00:00.000');
INSERT INTO project_metadata VALUES (9, 'codeAfterHeadStart', NULL, '2024-01-01T10:00:00.000', '2024-01-01T10:00:00.000');
