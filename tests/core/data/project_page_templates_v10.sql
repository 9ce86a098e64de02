-- A project database whose page-template tables were written by an older
-- release (schema 10): blocks still had a unique index on template and
-- position. One block belongs to no stored template; one style row names a
-- style field this release does not know.
CREATE TABLE schema_version (    schema_name TEXT not null,     version_num INTEGER not null );
INSERT INTO schema_version (schema_name, version_num) VALUES ('SCHEMA_PAGE_TEMPLATES_VERSION', 10);
CREATE TABLE page_templates (    id INTEGER PRIMARY KEY AUTOINCREMENT,     relative_path TEXT not null,     display_name TEXT,     creation_time DATETIME not null,     last_modified DATETIME not null);
CREATE TABLE page_template_blocks (    id INTEGER PRIMARY KEY AUTOINCREMENT,     page_template_id INTEGER not null,     block_name TEXT not null,     block_html TEXT not null,     position_id INTEGER not null,     creation_time DATETIME not null,     last_modified DATETIME not null,     FOREIGN KEY(page_template_id) REFERENCES page_templates(id));
CREATE TABLE page_template_data (    id INTEGER PRIMARY KEY AUTOINCREMENT,     block_id INTEGER,     data_name TEXT not null,     data_json TEXT not null,     creation_time DATETIME not null,     last_modified DATETIME not null,     FOREIGN KEY(block_id) REFERENCES page_template_blocks(id));
CREATE TABLE page_template_style (    id INTEGER PRIMARY KEY AUTOINCREMENT,     block_id INTEGER not null,     css_selector TEXT not null,     style_field TEXT not null,     field_value TEXT not null,     creation_time DATETIME not null,     last_modified DATETIME not null,     FOREIGN KEY(block_id) REFERENCES page_template_blocks(id));
CREATE UNIQUE INDEX IF NOT EXISTS unique_key_page_templates__relative_path     ON page_templates(relative_path);
CREATE UNIQUE INDEX IF NOT EXISTS unique_key_page_template_blocks__page_template_id_position_id     ON page_template_blocks(page_template_id, position_id);
CREATE UNIQUE INDEX IF NOT EXISTS unique_key_page_template_data__block_id_data_name     ON page_template_data(block_id, data_name);
CREATE UNIQUE INDEX IF NOT EXISTS unique_key_page_template_style__block_id_css_selector_style_field     ON page_template_style(block_id, css_selector, style_field);
INSERT INTO page_templates VALUES (9, 'content_template_1_blog.html', 'Blog post', '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_templates VALUES (4, 'index.html', 'Home', '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_blocks VALUES (15, 4, 'footer', '<footer>&copy; {{year}}</footer>', 1, '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_blocks VALUES (12, 4, 'header', '<header class="b12">{{title}}</header>', 0, '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_blocks VALUES (20, 9, 'content', '<article>{{{content}}}</article>', 0, '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_blocks VALUES (30, 99, 'orphan', '<p></p>', 0, '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_data VALUES (7, NULL, 'logo', '{"dataScope":"templateGlobal","dataType":"image","dataValue":"img/logo.png"}', '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_data VALUES (2, 12, 'title', '{"dataScope":"templateBlock","dataType":"string","dataValue":"Welcome"}', '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_data VALUES (1, NULL, 'siteTitle', '{"dataScope":"templateGlobal","dataType":"string","dataValue":"My site"}', '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_data VALUES (3, 15, 'year', '{"dataScope":"templateBlock","dataType":"string","dataValue":"2024"}', '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_data VALUES (4, 30, 'orphanValue', '{}', '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_style VALUES (5, 12, ' .title', 'textColor', '#ff0000', '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_style VALUES (6, 12, '', 'retiredField', '10px', '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
INSERT INTO page_template_style VALUES (8, 30, '', 'width', '5px', '2024-01-01T10:00:00.000', '2024-01-02T10:00:00.000');
