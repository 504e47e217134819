namespace kestrin {}
